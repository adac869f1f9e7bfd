# Sourced by the X session scripts: starts openbox on $DISPLAY, sets wm_pid, and returns once
# the window manager is ready. Usage: start_openbox LOGFILE
start_openbox() {
  openbox --sm-disable >"$1" 2>&1 &
  wm_pid=$!
  # The window manager is ready once its check window names itself.
  local win
  for _ in $(seq 1 100); do
    win=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | awk '/window id/ {print $NF}')
    if [ -n "$win" ] && xprop -id "$win" _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "$win"; then
      return 0
    fi
    sleep 0.05
  done
}
