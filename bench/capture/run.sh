#!/usr/bin/env bash
# Times one capture of a 1920x1080 region, release to answer, against the sum of its steps each
# timed alone (cut, PNG, Base64, form body, bare libcurl send), and reports peak memory.
# Twice: against the stand-in (bench_capture starts it), and against sink.py, which answers
# without parsing the ~10 MB form, so the send is the client's and the wire's time alone.
# The snapshot is handed to the overlay, so Qt's offscreen platform serves: no X server needed.
# Usage: bench/capture/run.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/bench}
runs=${2:-20}
bin=$build/bin/bench_capture
[ -x "$bin" ] || { echo "no $bin: cmake --build $build --target bench_capture" >&2; exit 1; }

tmp=$(mktemp -d)
sink_pid=""
cleanup() {
  [ -n "$sink_pid" ] && kill "$sink_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

python3 "$root/bench/capture/sink.py" >"$tmp/hello" &
sink_pid=$!
for _ in $(seq 1 200); do
  [ -s "$tmp/hello" ] && break
  sleep 0.05
done
read -r port ca < <(python3 -c 'import json,sys; h=json.load(open(sys.argv[1])); print(h["port"], h["ca_file"])' "$tmp/hello")

export QT_QPA_PLATFORM=offscreen
value() { awk -v k="$1" -v f="$2" '$1 == k {print $f}' <<<"$3"; }

report() {  # TITLE [BASE_URL CA_FILE]
  local title=$1
  shift
  local whole parts
  whole=$("$bin" whole "$runs" "$@" 2>/dev/null)
  parts=$("$bin" parts "$runs" "$@" 2>/dev/null)
  echo "== $title: $runs runs after a first one; ms"
  printf '  %-7s %8s %8s\n' step median first
  for step in grab png base64 form send sum; do
    printf '  %-7s %8.2f %8.2f\n' "$step" "$(value "$step" 2 "$parts")" "$(value "$step" 3 "$parts")"
  done
  printf '  %-7s %8.2f %8.2f\n' whole "$(value whole 2 "$whole")" "$(value whole 3 "$whole")"
  printf '  %-7s %8s %8s   (minor page faults: steps alone, whole)\n' faults \
    "$(value faults 2 "$parts")/$(value faults 2 "$whole")" "$(value faults 3 "$parts")/$(value faults 3 "$whole")"
  awk -v w="$(value whole 2 "$whole")" -v s="$(value sum 2 "$parts")" \
    'BEGIN {printf "  whole / sum of the steps: %.2f (goal <= 1.20)\n", w / s}'
  awk -v p="$(value peak_rss_kb 2 "$whole")" -v b="$(value base_rss_kb 2 "$whole")" \
    -v q="$(value peak_rss_kb 2 "$parts")" \
    'BEGIN {printf "  peak memory: whole %.1f MB (goal < 120; %.1f MB before the first capture), steps alone %.1f MB\n", p / 1024, b / 1024, q / 1024}'
  echo "  PNG $(value png_bytes 2 "$parts") bytes, form body $(value form_bytes 2 "$parts") bytes"
}

report "sink (answers at once, reads the body unparsed)" "https://127.0.0.1:$port" "$ca"
report "stand-in (parses and records every form)"
