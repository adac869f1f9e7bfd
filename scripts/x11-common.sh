# Sourced by the X session scripts (x11-session.sh, x11-two-monitors.sh): what every private X
# desktop of theirs does alike.

# A scratch folder in $tmp, removed at exit together with the X server ($server_pid) and the
# window manager ($wm_pid) once they are set.
x11_scratch() {
  tmp=$(mktemp -d)
  server_pid=""
  wm_pid=""
  trap x11_cleanup EXIT
}
x11_cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$tmp"
}

# Starts openbox on $DISPLAY, sets wm_pid, and returns once the window manager is ready; fails,
# with openbox's own words, when it exits or is not ready in 30 s. A desktop without its window
# manager would fail every later test with symptoms far from the cause.
# Usage: start_openbox LOGFILE
start_openbox() {
  openbox --sm-disable >"$1" 2>&1 &
  wm_pid=$!
  # The window manager is ready once its check window names itself.
  local win
  for _ in $(seq 1 600); do
    if ! kill -0 "$wm_pid" 2>/dev/null; then
      echo "openbox exited as it started:" >&2
      cat "$1" >&2
      return 1
    fi
    win=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | awk '/window id/ {print $NF}')
    if [ -n "$win" ] && xprop -id "$win" _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "$win"; then
      return 0
    fi
    sleep 0.05
  done
  echo "openbox was not ready in 30 s:" >&2
  cat "$1" >&2
  return 1
}

# The window manager, then the command on the desktop; exits with the command's status. When the
# window manager is gone afterwards, says so with its log: the command's failures may be that.
# Usage: run_on_desktop COMMAND [ARG...]
run_on_desktop() {
  local log="$tmp/openbox.log"
  start_openbox "$log" || exit 1
  set +e
  "$@"
  local rc=$?
  set -e
  if ! kill -0 "$wm_pid" 2>/dev/null; then
    echo "openbox stopped during the run; its log:" >&2
    cat "$log" >&2
  fi
  exit $rc
}
