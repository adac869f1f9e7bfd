#!/usr/bin/env bash
# Fails when a program or library names a place to load libraries from that depends on where it
# was started or copied: an RPATH or RUNPATH entry that is empty (the working directory), relative
# or $ORIGIN-based. The programs find their one module themselves, by absolute path.
# Usage: check_runpath.sh FILE...
set -euo pipefail

fail=0
for file in "$@"; do
  [ -f "$file" ] || { echo "no such file: $file" >&2; fail=1; continue; }
  while IFS= read -r line; do
    paths=${line#*[}
    paths=${paths%]}
    # Each entry, the empty ones included ("", ":" at either end, "::"): read drops one
    # trailing separator, the one added here.
    IFS=: read -r -a entries <<<"$paths:"
    for entry in "${entries[@]}"; do
      case $entry in
        /*) [[ $entry == *'$'* ]] && { echo "$file: library path $entry has a substitution the loader makes" >&2; fail=1; } ;;
        *) echo "$file: library path '$entry' is not absolute (in ${line##*: })" >&2; fail=1 ;;
      esac
    done
  done < <(readelf -d "$file" | grep -E '\((RPATH|RUNPATH)\)' || true)
done
exit $fail
