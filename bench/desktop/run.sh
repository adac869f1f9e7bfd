#!/usr/bin/env bash
# Builds the program and the benchmark (release build unless BUILD names another build folder),
# and runs it on a private desktop. The program runs from a folder of its own whose settings
# point the service at a port that refuses, so every capture ends at once.
#   bench/desktop/run.sh [RUNS]
# MONITORS=2 runs it on the two-monitor desktop of scripts/x11-two-monitors.sh (Xorg with the
# dummy driver, 1280x800 and 1024x768 to its right; needs root) instead of the private Xvfb.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD:-build/release}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target kesto-grab kesto-engines bench_desktop bench_floor_window
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/config" "$dir/image"
cp "$build/bin/kesto-grab" "$build/bin/kesto-engines.so" "$dir/"
cp "$build/bin/image/logo.ico" "$dir/image/"
printf '[kesto]\napp_id = a\napi_key = b\nsecret_key = c\n\n[service]\nbase_url = http://127.0.0.1:9\n' \
  >"$dir/config/config.ini"
bench=("$build/bin/bench_desktop" "$build/bin/bench_floor_window" "$dir/kesto-grab" "${1:-5}")
if [ "${MONITORS:-1}" = 2 ]; then
  BENCH_MONITORS="1280x800+0+0 1024x768+1280+0" scripts/x11-two-monitors.sh "${bench[@]}"
else
  "${bench[@]}"
fi
