#!/usr/bin/env bash
# Builds the program and the benchmark (release build unless BUILD names another build folder),
# and runs it on a private desktop. The program runs from a folder of its own whose settings
# point the service at a port that refuses, so every capture ends at once.
#   bench/desktop/run.sh [RUNS]
# BEFORE=FOLDER measures the program of another build folder beside it, the two taking turns.
# BENCH_ENGINE=local runs the engine mode instead: the shipped settings (the local PP-OCR engine)
# with auto-copy, its runtime and models beside the program (scripts/deps.sh fetches them).
# MONITORS=2 runs it on the two-monitor desktop of scripts/x11-two-monitors.sh (Xorg with the
# dummy driver, 1280x800 and 1024x768 to its right; needs root) instead of the private Xvfb.
# WAYLAND=1 measures `kesto-grab --capture` to overlay on the headless sway desktop of
# scripts/wayland-session.sh (two outputs) instead (wayland_capture.py).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD:-build/release}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
if [ "${WAYLAND:-}" = 1 ]; then
  cmake --build "$build" --target kesto-grab kesto-engines kesto-engine-local
  # The session runs as a user of its own with a /tmp of its own: the program's folder is made
  # where that user can reach it.
  dir=$(mktemp -d -p "$(cd "$build" && pwd)" wayland-bench.XXXXXX)
else
  cmake --build "$build" --target kesto-grab kesto-engines kesto-engine-local bench_desktop bench_floor_window \
    bench_text_window
  dir=$(mktemp -d)
fi
trap 'rm -rf "$dir"' EXIT
# A folder of its own for the program of build folder $1, named $2.
stage() {
  local to="$dir/$2"
  mkdir -p "$to/config" "$to/image"
  # Every engines' module the build has (an older one has one module only).
  cp "$1/bin/kesto-grab" "$1"/bin/kesto-engine*.so "$to/"
  cp "$1/bin/image/logo.ico" "$to/image/"
  printf '[kesto]\napp_id = a\napi_key = b\nsecret_key = c\n\n[service]\nbase_url = http://127.0.0.1:9\n' \
    >"$to/config/config.ini"
}
stage "$build" program
if [ "${WAYLAND:-}" = 1 ]; then
  # The session's user, named only as the session starts, runs the program from it.
  chmod -R a+rwX "$dir"
  scripts/wayland-session.sh /usr/bin/python3 "$PWD/bench/desktop/wayland_capture.py" \
    "$dir/program/kesto-grab" "${1:-15}"
  exit
fi
if [ "${BENCH_ENGINE:-}" = local ]; then
  # As a portable folder has them: the runtime beside the program, the models in models/.
  cp "$build/bin/libonnxruntime.so.1" "$dir/program/"
  cp -r "$build/share/kesto-grab/models" "$dir/program/models"
  sed 's/^auto_copy = false/auto_copy = true/' config/config.ini >"$dir/program/config/config.ini"
  "$build/bin/bench_desktop" --engine "$build/bin/bench_text_window" "$dir/program/kesto-grab" \
    "${1:-5}"
  exit
fi
bench=("$build/bin/bench_desktop" "$build/bin/bench_floor_window" "$dir/program/kesto-grab" "${1:-5}")
# BEFORE=FOLDER: a build folder of another revision (built already), measured beside this one.
if [ -n "${BEFORE:-}" ]; then
  stage "$BEFORE" before
  bench+=("$dir/before/kesto-grab")
fi
if [ "${MONITORS:-1}" = 2 ]; then
  BENCH_MONITORS="1280x800+0+0 1024x768+1280+0" scripts/x11-two-monitors.sh "${bench[@]}"
else
  "${bench[@]}"
fi
