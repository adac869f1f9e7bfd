#!/usr/bin/env bash
# The X11 build run through Xwayland on a Wayland desktop (scripts/weston-session.sh brings one
# up around this): the X11 paths would show a black screen there, so the program says so, once,
# on stderr as it starts, and a capture asked for with `kesto-grab --capture` maps no overlay;
# the program keeps running and ends cleanly when its window is closed. The X display is only
# read (xwininfo); nothing is typed or clicked.
# Usage: xwayland_session_test.sh KESTO_GRAB X_CLOSE_HELPER
set -euo pipefail
program=$1
closer=$2
if [ -z "${WAYLAND_DISPLAY:-}" ] || [ -z "${DISPLAY:-}" ]; then
  echo "skipped: no Wayland desktop with Xwayland; run it under scripts/weston-session.sh" >&2
  exit 77
fi
command -v xwininfo >/dev/null || {
  echo "skipped: xwininfo is not installed (scripts/deps.sh --test installs it)" >&2
  exit 77
}

dir=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "the program's stderr:" >&2
  cat "$dir/stderr" >&2 || true
  exit 1
}

# Polls COMMAND every 0.05 s until it succeeds, for up to SECONDS.
# Usage: wait_for SECONDS COMMAND [ARG...]
wait_for() {
  local until=$((SECONDS + $1))
  shift
  while [ "$SECONDS" -lt "$until" ]; do
    "$@" && return 0
    sleep 0.05
  done
  "$@"
}

# A portable copy with settings a capture accepts: a faulty or missing settings file would stop
# the capture before the platform is asked for the screen, and the test would prove nothing.
built=$(dirname "$program")
mkdir -p "$dir/app/config" "$dir/app/image" "$dir/home"
cp "$program" "$dir/app/kesto-grab"
cp "$built/kesto-engines.so" "$dir/app/"
cp "$built/image/logo.ico" "$dir/app/image/"
printf '[service]\nengine = tesseract\nlanguages = eng\n' >"$dir/app/config/config.ini"
export HOME="$dir/home" QT_QPA_PLATFORM=xcb
unset XDG_CONFIG_HOME

the_line="kesto-grab: 当前是 Wayland 桌面，本程序经 X11（Xwayland）运行时无法截屏。"
said_times() { grep -cF "$the_line" "$dir/stderr" || true; }
said() { [ "$(said_times)" -ge 1 ]; }

"$dir/app/kesto-grab" >/dev/null 2>"$dir/stderr" &
pid=$!
wait_for 30 said || fail "no line on stderr about Xwayland"

# The main window shows: found by its title among the viewable windows.
main_window_shown() {
  local id
  id=$(xwininfo -root -tree 2>/dev/null | awk '/"截图"/ {print $1; exit}')
  [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'
}
wait_for 30 main_window_shown || fail "the main window did not show"

# Any viewable window as large as the screen: an overlay.
root_size=$(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
full_screen_windows() {
  local id
  for id in $(xwininfo -root -tree | awk -v size="$root_size" \
    '$0 ~ " " size "\\+" {print $1}'); do
    if xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then echo "$id"; fi
  done
}
[ -z "$(full_screen_windows)" ] || fail "a full-screen window shows before any capture"

timeout 10 "$dir/app/kesto-grab" --capture 2>>"$dir/capture.stderr" ||
  fail "kesto-grab --capture did not hand the capture over"
# The running program answers the next start only after it has handled the capture: the start
# that brings its window forward marks that point.
timeout 10 "$dir/app/kesto-grab" 2>>"$dir/capture.stderr" ||
  fail "a second start was not handed over"
# An overlay would map soon after; for a while none may.
for _ in $(seq 1 20); do
  shown=$(full_screen_windows)
  [ -z "$shown" ] || fail "a capture mapped a full-screen window: $shown"
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null || fail "the program ended after the capture"
wait_for 10 main_window_shown || fail "the main window is not back after the capture"
[ "$(said_times)" -eq 1 ] || fail "the line was said $(said_times) times, not once"

"$closer" "$pid" || fail "no window of the program could be asked to close"
ended=""
for _ in $(seq 1 200); do
  kill -0 "$pid" 2>/dev/null || {
    ended=yes
    break
  }
  sleep 0.05
done
[ -n "$ended" ] || fail "the program did not end in 10 s after its window was closed"
set +e
wait "$pid"
rc=$?
set -e
pid=""
[ "$rc" -eq 0 ] || fail "the program ended with status $rc"
echo "ok: the Xwayland line once on stderr, no overlay for --capture, a clean exit"
