#!/usr/bin/env bash
# The inside of scripts/wayland-session.sh, run inside its dbus-run-session as the session's
# user: a headless sway with two outputs, HEADLESS-1 1280x800 at 0,0 and HEADLESS-2 1024x768 at
# 1280,0, PipeWire, and the session bus's activation environment set so that the screenshot
# portal (xdg-desktop-portal with its wlroots backend) can start; then the command. Exits with
# the command's status, 77 when the desktop cannot start (ctest's "skipped"), 1 then under CI.
# Expects XDG_RUNTIME_DIR to be the session's own 0700 folder.
# Usage: scripts/wayland-desktop.sh COMMAND [ARG...]
set -euo pipefail

run="$XDG_RUNTIME_DIR"
sway_pid=""
pipewire_pid=""
portal_pid=""
cleanup() {
  [ -n "$portal_pid" ] && kill "$portal_pid" 2>/dev/null || true
  [ -n "$pipewire_pid" ] && kill "$pipewire_pid" 2>/dev/null || true
  [ -n "$sway_pid" ] && kill "$sway_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

no_desktop() {
  echo "$1; the logs:" >&2
  tail -n 30 "$run/sway.log" "$run/pipewire.log" "$run/portal-wlr.log" >&2 2>/dev/null || true
  if [ "${CI:-}" = true ]; then exit 1; fi
  echo "skipped: the Wayland desktop did not start" >&2
  exit 77
}

# sway tells its own environment through the config's exec: the display's and the IPC socket's
# names, which it picks itself.
cat >"$run/sway.conf" <<CONF
output HEADLESS-1 resolution 1280x800 position 0,0
xwayland enable
exec env > "$run/sway.env"
CONF

unset DISPLAY WAYLAND_DISPLAY SWAYSOCK
export XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland
WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  sway -c "$run/sway.conf" >"$run/sway.log" 2>&1 </dev/null &
sway_pid=$!
for _ in $(seq 1 600); do
  [ -s "$run/sway.env" ] && grep -q '^SWAYSOCK=' "$run/sway.env" && break
  kill -0 "$sway_pid" 2>/dev/null || no_desktop "sway exited as it started"
  sleep 0.05
done
[ -s "$run/sway.env" ] || no_desktop "sway was not ready in 30 s"
WAYLAND_DISPLAY=$(sed -n 's/^WAYLAND_DISPLAY=//p' "$run/sway.env")
SWAYSOCK=$(sed -n 's/^SWAYSOCK=//p' "$run/sway.env")
export WAYLAND_DISPLAY SWAYSOCK
# As in a user's sway session, X11 programs find Xwayland, which sway starts on their first
# connection.
DISPLAY=$(sed -n 's/^DISPLAY=//p' "$run/sway.env")
[ -n "$DISPLAY" ] && export DISPLAY

# The second output is made at run time (a headless backend starts with one); on the command
# line its position is "X Y".
swaymsg -q create_output || no_desktop "sway made no second output"
swaymsg -q output HEADLESS-2 resolution 1024x768 position 1280 0 ||
  no_desktop "sway did not place the second output"
outputs() { swaymsg -r -t get_outputs | grep -c '"name": "HEADLESS-' || true; }
for _ in $(seq 1 200); do
  [ "$(outputs)" -eq 2 ] && break
  sleep 0.05
done
[ "$(outputs)" -eq 2 ] || no_desktop "sway does not show two outputs"

# The bus started before sway: the portal it activates learns the display only from here.
dbus-update-activation-environment WAYLAND_DISPLAY SWAYSOCK XDG_CURRENT_DESKTOP
# The wlroots portal answers only with PipeWire running.
pipewire >"$run/pipewire.log" 2>&1 </dev/null &
pipewire_pid=$!
for _ in $(seq 1 200); do
  [ -S "$run/pipewire-0" ] && break
  kill -0 "$pipewire_pid" 2>/dev/null || no_desktop "pipewire exited as it started"
  sleep 0.05
done
[ -S "$run/pipewire-0" ] || no_desktop "pipewire was not ready in 10 s"
# The wlroots portal backend is started here rather than by the bus on the first screenshot:
# started by the bus while the portal front end waits for it, it answered only after the bus's
# 25 s time-out about one time in five.
/usr/libexec/xdg-desktop-portal-wlr >"$run/portal-wlr.log" 2>&1 </dev/null &
portal_pid=$!
has_portal() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.impl.portal.desktop.wlr 2>/dev/null |
    grep -q 'boolean true'
}
for _ in $(seq 1 200); do
  has_portal && break
  kill -0 "$portal_pid" 2>/dev/null || no_desktop "xdg-desktop-portal-wlr exited as it started"
  sleep 0.05
done
has_portal || no_desktop "xdg-desktop-portal-wlr was not on the bus in 10 s"

set +e
"$@"
rc=$?
set -e
if ! kill -0 "$sway_pid" 2>/dev/null; then
  echo "sway stopped during the run; its log:" >&2
  tail -n 30 "$run/sway.log" >&2
fi
exit $rc
