#!/usr/bin/env bash
# Runs a command inside a private X session: a fresh Xvfb and openbox, both stopped afterwards.
# With --no-window-manager, a bare Xvfb.
# Usage: scripts/x11-session.sh [--no-window-manager] COMMAND [ARG...]
set -euo pipefail
. "$(dirname "$0")/x11-common.sh"

window_manager=openbox
if [ "${1:-}" = --no-window-manager ]; then
  window_manager=""
  shift
fi

x11_scratch

# -displayfd picks a free display and tells us which. -noreset: by default the server resets
# whenever its last client leaves, and a reset between the readiness probe's leaving and the
# window manager's arrival drops the window manager's new connection.
Xvfb -displayfd 9 -screen 0 1280x800x24 -nolisten tcp -br -noreset 9>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
server_pid=$!
for _ in $(seq 1 100); do
  [ -s "$tmp/display" ] && break
  sleep 0.05
done
[ -s "$tmp/display" ] || { echo "Xvfb did not start" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$tmp/display")"
# The session is this private X server's alone, whatever desktop the caller runs in.
unset WAYLAND_DISPLAY
export XDG_SESSION_TYPE=x11

if [ -n "$window_manager" ]; then
  run_on_desktop "$@"
else
  "$@"
fi
