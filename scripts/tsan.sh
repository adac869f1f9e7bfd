#!/usr/bin/env bash
# Builds the desktop program and the tests that cross its threads with clang under ThreadSanitizer
# (build/tsan), and runs them on a private X session: captures, cancel, the newest capture
# winning, the window closed during a recognition, the engines' module and the local engine's
# load, then the real program doing the same. A report from any of them, or from a program they
# start, fails the run; scripts/tsan.supp holds what the uninstrumented libraries do on their own.
#   scripts/tsan.sh
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/tsan
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" -DKESTO_BUILD_BENCH=OFF >/dev/null

# Every process writes its reports to a file of its own: a program a test starts has no terminal,
# and a test may not look at its exit status.
reports="$PWD/$build/reports"
rm -rf "$reports"
mkdir -p "$reports"
# The longest history: a race whose earlier access lies far back (a model loaded, then used for
# a while) is still reported, not dropped for want of its stack.
export TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp history_size=7 second_deadlock_stack=1 \
exitcode=66 log_path=$reports/report log_exe_name=1"

# No session bus: where dbus-x11 is installed, libdbus would start one through the private X
# display for every Qt program, and its uninstrumented connection code, shared by Qt's D-Bus
# thread and the GUI thread, reads as races. The program's own threads are what is checked here.
export DBUS_SESSION_BUS_ADDRESS="disabled:"

# Clang 14's ThreadSanitizer finds no room for its shadow memory when the kernel randomises
# addresses with more than 28 bits: its processes then run without that randomisation.
run=()
if [ "$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 28)" -gt 28 ]; then
  run=(setarch "$(uname -m)" --addr-no-randomize)
fi

# The build lists each test binary's cases by running it, under ThreadSanitizer too.
"${run[@]}" cmake --build "$build" -j"$(nproc)" --target my_win_test screen_shots_win_test \
  capture_x11_test no_window_manager_x11_test engine_module_test local_engine_test capture_e2e_test

status=0
"${run[@]}" scripts/x11-session.sh ctest --test-dir "$build" --output-on-failure -j2 \
  -R '^(my_win_test|screen_shots_win_test|capture_x11_test.*|no_window_manager_x11_test|EngineModule\..*|LocalEngine\..*)$' ||
  status=1
# The real program: Esc, a capture the service never answers, a newer one that wins, the window
# closed during a recognition; and the local engine loading in the program, with the shipped
# settings.
GTEST_FILTER='HangingServiceE2E.*:Local/LocalCaptureE2E.*' "${run[@]}" scripts/x11-session.sh \
  ctest --test-dir "$build" --output-on-failure -R '^capture_e2e_test$' || status=1

if compgen -G "$reports/report.*" >/dev/null; then
  for report in "$reports"/report.*; do
    echo "=== $report"
    cat "$report"
  done
  echo "ThreadSanitizer: reports above (also in $reports/)" >&2
  exit 1
fi
[ "$status" -eq 0 ] || { echo "ThreadSanitizer run: tests failed" >&2; exit 1; }
echo "ThreadSanitizer run passed: no report from the desktop program's threads or its tests"
