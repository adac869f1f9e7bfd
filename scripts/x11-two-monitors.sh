#!/usr/bin/env bash
# Runs a command on a private two-monitor X desktop, both stopped afterwards: Xorg with the
# dummy video driver, monitor DUMMY0 1280x800 at 0,0 (primary) and DUMMY1 1024x768 to its right,
# and openbox. Xvfb cannot do this: Qt sees one screen under its Xinerama and its RandR monitors.
# Xorg runs only as root here; without root, Xorg or its dummy driver, the command is not run
# and the script exits 77, which ctest counts as skipped.
# Usage: scripts/x11-two-monitors.sh COMMAND [ARG...]
set -euo pipefail
. "$(dirname "$0")/x11-common.sh"

skip() {
  echo "skipped: $* (scripts/deps.sh --test installs the two-monitor desktop; it runs as root)" >&2
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "Xorg with the dummy driver needs root"
command -v Xorg >/dev/null || skip "Xorg is not installed"
command -v xrandr >/dev/null || skip "xrandr is not installed"
ls /usr/lib/xorg/modules/drivers/dummy_drv.so >/dev/null 2>&1 || skip "no dummy video driver"

x11_scratch
trap 'exit 143' TERM
trap 'exit 130' INT

# No input devices (XTEST's virtual ones are enough for xdotool) and no GLX, which costs a
# second to start and which the programs tested switch off anyway.
mkdir "$tmp/conf.d"
cat >"$tmp/xorg.conf" <<'CONF'
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoAddGPU" "false"
EndSection
Section "Extensions"
  Option "GLX" "Disable"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 4096 2160
  EndSubSection
EndSection
CONF

# -sharevts -keeptty -novtswitch: leave the machine's virtual terminals alone (there may be
# none, and another X server may use one). An empty -configdir keeps the system's snippets out.
Xorg -displayfd 9 -noreset -nolisten tcp -sharevts -keeptty -novtswitch \
  -config "$tmp/xorg.conf" -configdir "$tmp/conf.d" -logfile "$tmp/xorg.log" \
  9>"$tmp/display" >"$tmp/xorg.out" 2>&1 </dev/null &
server_pid=$!
failed() {
  echo "$1" >&2
  tail -n 30 "$tmp/xorg.log" "$tmp/xorg.out" >&2 2>/dev/null || true
  exit 1
}
# Several seconds on a loaded machine: it writes the display number once it takes clients.
for _ in $(seq 1 600); do
  [ -s "$tmp/display" ] && break
  kill -0 "$server_pid" 2>/dev/null || failed "Xorg did not start"
  sleep 0.05
done
[ -s "$tmp/display" ] || failed "Xorg did not start in 30 s"
export DISPLAY=":$(head -n1 "$tmp/display")"
# The session is this private X server's alone, whatever desktop the caller runs in: a Wayland
# desktop's variables would make the program take it for Xwayland.
unset WAYLAND_DISPLAY
export XDG_SESSION_TYPE=x11

xrandr --output DUMMY0 --mode 1280x800 --pos 0x0 --primary
xrandr --addmode DUMMY1 1024x768
xrandr --output DUMMY1 --mode 1024x768 --right-of DUMMY0
xrandr --listmonitors | grep -q '^Monitors: 2$' || failed "xrandr did not set up two monitors"

run_on_desktop "$@"
