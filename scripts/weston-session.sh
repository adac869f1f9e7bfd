#!/usr/bin/env bash
# Runs a command on a private headless Wayland desktop with Xwayland: weston's headless backend,
# its runtime folder a fresh one of its own, stopped and removed afterwards. The command finds
# WAYLAND_DISPLAY and DISPLAY set; weston picks a free X display number itself (one no other X
# server holds) and names it in its log, read back here. weston runs as root too, so unlike sway
# it needs no throw-away user. It gives no input at all (the headless backend has no seat).
# Without weston or Xwayland the command is not run and the script exits 77, which ctest counts
# as skipped; under CI=true a missing desktop is a failure instead.
# Usage: scripts/weston-session.sh COMMAND [ARG...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/wayland-common.sh
. "$here/wayland-common.sh"
for tool in weston Xwayland; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

tmp=$(mktemp -d)
weston_pid=""
command_pid=""
cleanup() {
  [ -n "$command_pid" ] && kill "$command_pid" 2>/dev/null || true
  # weston ends its Xwayland and removes the X display's socket and lock file itself.
  [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

no_desktop() {
  echo "$1; weston's log:" >&2
  tail -n 30 "$run/weston.log" >&2 2>/dev/null || true
  if [ "${CI:-}" = true ]; then exit 1; fi
  echo "skipped: the Wayland desktop did not start" >&2
  exit 77
}

run="$tmp/run"
mkdir -m 700 "$run"
export XDG_RUNTIME_DIR="$run" XDG_SESSION_TYPE=wayland
unset DISPLAY WAYLAND_DISPLAY
weston --backend=headless-backend.so --xwayland --socket=kesto-weston --idle-time=0 \
  --log="$run/weston.log" >/dev/null 2>&1 </dev/null &
weston_pid=$!
display=""
for _ in $(seq 1 600); do
  display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$run/weston.log" \
    2>/dev/null || true)
  [ -n "$display" ] && [ -S "$run/kesto-weston" ] && break
  kill -0 "$weston_pid" 2>/dev/null || no_desktop "weston exited as it started"
  sleep 0.05
done
[ -n "$display" ] || no_desktop "weston was not ready in 30 s"
export WAYLAND_DISPLAY=kesto-weston DISPLAY="$display"

"$@" &
command_pid=$!
set +e
wait "$command_pid"
rc=$?
set -e
command_pid=""
exit $rc
