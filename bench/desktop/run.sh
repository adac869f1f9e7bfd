#!/usr/bin/env bash
# Builds the program and the benchmark (release build unless BUILD names another build folder),
# and runs it on a private desktop. The program runs from a folder of its own whose settings
# point the service at a port that refuses, so every capture ends at once.
#   bench/desktop/run.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD:-build/release}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target kesto-grab bench_desktop bench_floor_window
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/config" "$dir/image"
cp "$build/bin/kesto-grab" "$dir/"
cp "$build/bin/image/logo.ico" "$dir/image/"
printf '[kesto]\napp_id = a\napi_key = b\nsecret_key = c\n\n[service]\nbase_url = http://127.0.0.1:9\n' \
  >"$dir/config/config.ini"
"$build/bin/bench_desktop" "$build/bin/bench_floor_window" "$dir/kesto-grab" "${1:-5}"
