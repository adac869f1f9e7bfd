# shellcheck shell=bash
# Sourced by the Wayland session scripts (wayland-session.sh, weston-session.sh): what each of
# them does alike.

# Ends the script when a part of the desktop is missing: 77, which ctest counts as skipped, or,
# under CI=true, where the desktop must be there, a failure.
# Usage: skip WHY
skip() {
  if [ "${CI:-}" = true ]; then
    echo "$(basename "$0"): $* (scripts/deps.sh --test installs it)" >&2
    exit 1
  fi
  echo "skipped: $* (scripts/deps.sh --test installs the Wayland desktop)" >&2
  exit 77
}
