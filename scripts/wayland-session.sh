#!/usr/bin/env bash
# Runs a command inside a private headless Wayland desktop (scripts/wayland-desktop.sh: sway with
# two outputs, PipeWire and the screenshot portal, on a bus of its own), all stopped afterwards.
# sway refuses to run as root: as root the desktop and the command run as a throw-away user,
# removed afterwards, with its own /tmp (the wlroots portal always writes /tmp/out.png, which
# another user's file of that name would block) and its own home there; as anyone else they run
# as that user. Without sway, the portal or PipeWire the command is not run and the script exits
# 77, which ctest counts as skipped; under CI=true a missing desktop is a failure instead.
# Usage: scripts/wayland-session.sh COMMAND [ARG...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=scripts/wayland-common.sh
. "$here/wayland-common.sh"
for tool in sway swaymsg pipewire dbus-run-session dbus-update-activation-environment; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
for portal in xdg-desktop-portal xdg-desktop-portal-wlr; do
  [ -x "/usr/libexec/$portal" ] || skip "$portal is not installed"
done

tmp=$(mktemp -d)
user=""
session_pid=""
cleanup() {
  [ -n "$session_pid" ] && kill "$session_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  if [ -n "$user" ]; then
    # What the session's bus started (the portals) leaves with the bus; whatever is left after
    # that was still started by this session, as its user.
    local left
    for _ in $(seq 1 100); do
      left=$(pgrep -u "$user" || true)
      [ -z "$left" ] && break
      sleep 0.05
    done
    [ -n "$left" ] && kill -9 $left 2>/dev/null || true
    userdel "$user" 2>/dev/null || true
  fi
  # The document portal mounts a FUSE folder in the runtime folder; it goes with its process,
  # which may still be leaving.
  for _ in $(seq 1 100); do
    rm -rf "$tmp" 2>/dev/null && return
    command -v fusermount3 >/dev/null && fusermount3 -u -z "$tmp/run/doc" 2>/dev/null || true
    sleep 0.05
  done
  # Not the command's failure: its status stands.
  rm -rf "$tmp" 2>/dev/null || echo "wayland-session.sh: $tmp could not be removed" >&2
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# Ends this script with the status of the session just started in the background; cleanup
# knows the session while it runs, so that a signal stops it too.
end_with_session() {
  session_pid=$!
  set +e
  wait "$session_pid"
  local rc=$?
  set -e
  session_pid=""
  exit $rc
}

if [ "$(id -u)" -ne 0 ]; then
  mkdir -m 700 "$tmp/run"
  XDG_RUNTIME_DIR="$tmp/run" dbus-run-session -- "$here/wayland-desktop.sh" "$@" &
  end_with_session
fi

command -v useradd >/dev/null || skip "useradd is not installed"
command -v unshare >/dev/null || skip "unshare is not installed"
# Inside, the private folder is /tmp: the runtime folder and the home are named as seen there.
chmod 755 "$tmp"
private="$tmp/tmp"
mkdir -m 1777 "$private"
mkdir -m 700 "$private/run" "$private/home"
# A session killed outright (a test's time-out) leaves its user behind: named for the script's
# process, it is stale once that process is gone.
for stale in $(getent passwd | cut -d: -f1 | grep '^kesto-wl-[0-9]*$' || true); do
  if [ ! -d "/proc/${stale#kesto-wl-}" ] && ! pgrep -u "$stale" >/dev/null; then
    userdel "$stale" 2>/dev/null || true
  fi
done
user="kesto-wl-$$"
useradd --no-create-home --no-user-group --home-dir /tmp/home --shell /bin/sh "$user" ||
  { user=""; skip "useradd could not make the session's user"; }
chown "$user" "$private/run" "$private/home"

# The command must be able to read and run what it is given, the build tree in particular.
for arg in "$@"; do
  if [ -e "$arg" ] && ! runuser -u "$user" -- test -r "$arg"; then
    echo "wayland-session.sh: $arg is not readable by the session's user $user" >&2
    exit 1
  fi
done

# The environment is the caller's, but for the user's own folders and the caller's desktop.
env_of_user=(HOME=/tmp/home USER="$user" LOGNAME="$user" XDG_RUNTIME_DIR=/tmp/run TMPDIR=/tmp)
unshare --mount --propagation private -- sh -c 'mount --bind "$0" /tmp && exec "$@"' \
  "$private" runuser -u "$user" -- env -u DISPLAY -u XAUTHORITY -u DBUS_SESSION_BUS_ADDRESS \
  -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME \
  "${env_of_user[@]}" PATH="$PATH" \
  dbus-run-session -- "$here/wayland-desktop.sh" "$@" &
end_with_session
