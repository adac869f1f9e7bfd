#!/usr/bin/env bash
# Runs the fuzz targets of build/sanitize (made by scripts/sanitize.sh), each for SECONDS, one
# after another, starting from the seeds in fuzz/corpus/ and the corpus that earlier runs grew in
# build/sanitize/corpus/. Stops at the first finding: the crashing input lands in
# build/sanitize/findings/.
#   scripts/fuzz.sh SECONDS [settings|reply|encoders|text|image]...
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:?usage: scripts/fuzz.sh SECONDS [TARGET]...}"
shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(settings reply encoders text image)
build=build/sanitize
mkdir -p "$build/findings"
for target in "${targets[@]}"; do
  binary="$build/bin/${target}_fuzz"
  [ -x "$binary" ] || { echo "no $binary: run scripts/sanitize.sh first" >&2; exit 2; }
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  log="$build/fuzz-$target.log"
  if ! "$binary" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/findings/${target}-" -print_final_stats=1 \
    "$corpus" "fuzz/corpus/$target" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz target $target failed; the input is in $build/findings/" >&2
    exit 1
  fi
  runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
  echo "$target: ${runs:-?} runs in ${seconds}s, corpus $(ls "$corpus" | wc -l) inputs"
done
