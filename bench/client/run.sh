#!/usr/bin/env bash
# Times bench_post (one client `post` of a 1 MiB field, token request included) as a whole
# process, side by side with the curl command line doing the same token GET and form POST in
# one invocation, against the local stand-in. Prints the medians and their ratio (goal <= 1.0).
# Usage: bench/client/run.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/bench}
runs=${2:-20}
bin=$build/bin/bench_post
[ -x "$bin" ] || { echo "no $bin: cmake --build $build --target bench_post" >&2; exit 1; }

tmp=$(mktemp -d)
standin_pid=""
cleanup() {
  [ -n "$standin_pid" ] && kill "$standin_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

mkdir "$tmp/standin"
python3 "$root/tests/standin/standin.py" --no-stdin-watch --workdir "$tmp/standin" >"$tmp/hello" &
standin_pid=$!
for _ in $(seq 1 200); do
  [ -s "$tmp/hello" ] && break
  sleep 0.05
done
read -r port ca < <(python3 -c 'import json,sys; h=json.load(open(sys.argv[1])); print(h["port"], h["ca_file"])' "$tmp/hello")
base="https://127.0.0.1:$port"
# A fixed token, so the curl side can send it without reading the token reply.
curl -sS --fail --cacert "$ca" -o /dev/null -d '{"token":{"access_token":"bench-token","expires_in":2592000,"scope":"lumo_all_scope"}}' "$base/__standin/configure"

size=$((1 << 20))
python3 -c 'import sys
a = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
n = int(sys.argv[2]); open(sys.argv[1], "wb").write((a * (n // len(a) + 1))[:n])' "$tmp/image" "$size"

client=("$bin" "$base" "$ca" "$size")
# Same exchanges: no "Expect: 100-continue" round trip on either side.
curl_cmd=(curl -sS --fail -o /dev/null --cacert "$ca"
  "$base/oauth/2.0/token?grant_type=client_credentials&client_id=standin-api-key&client_secret=standin-secret-key"
  --next -sS --fail -o /dev/null --cacert "$ca" -H 'Expect:' --data-urlencode "image@$tmp/image"
  "$base/rest/2.0/ocr/v1/general_basic?access_token=bench-token&zorvSdk=cpp&zorvVersion=2_2_15")

# Wall time and the process's own CPU time (user + system), runs interleaved so that load
# changes hit both alike; one warm-up run each, which must succeed.
python3 - "$runs" "${#client[@]}" "${client[@]}" "${curl_cmd[@]}" <<'PY'
import os, statistics, subprocess, sys, time

runs, n = int(sys.argv[1]), int(sys.argv[2])
commands = {"bench_post": sys.argv[3:3 + n], "curl CLI": sys.argv[3 + n:]}

def once(argv):
    start = time.perf_counter()
    proc = subprocess.Popen(argv)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit("failed: " + argv[0])
    return wall * 1000, (usage.ru_utime + usage.ru_stime) * 1000

for argv in commands.values():
    once(argv)
samples = {name: [] for name in commands}
for _ in range(runs):
    for name, argv in commands.items():
        samples[name].append(once(argv))
med = {name: (statistics.median(w for w, _ in s), statistics.median(c for _, c in s))
       for name, s in samples.items()}
print("runs each: %d; 1 MiB field; token GET + form POST over one TLS connection" % runs)
for name, (wall, cpu) in med.items():
    print("%-10s median wall %7.1f ms, CPU %6.1f ms" % (name, wall, cpu))
a, b = med["bench_post"], med["curl CLI"]
print("ratio bench_post / curl: wall %.2f, CPU %.2f (goal <= 1.0)" % (a[0] / b[0], a[1] / b[1]))
PY
