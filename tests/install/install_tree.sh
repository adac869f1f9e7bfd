#!/usr/bin/env bash
# Installs the build into PREFIX with `cmake --install`, makes the program's folder read-only and
# checks the installed desktop entry and metainfo with their validators, and the library search
# paths of the built and installed programs and module.
# Usage: install_tree.sh BUILD_DIR PREFIX
set -euo pipefail
build=$1
prefix=$2

[ -d "$prefix" ] && chmod -R u+w "$prefix"
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
# Nothing may be written beside the installed program (a root run is not stopped by the mode:
# the test also compares the tree's listing before and after).
chmod -R a-w "$prefix"

for f in bin/kesto-grab bin/kesto-ocr lib/kesto-grab/kesto-engines.so \
  lib/kesto-grab/kesto-engine-local.so share/kesto-grab/config/config.ini \
  share/kesto-grab/image/logo.ico share/applications/org.kesto.grab.desktop \
  share/metainfo/org.kesto.grab.metainfo.xml share/icons/hicolor/48x48/apps/kesto-grab.png \
  lib/kesto-grab/libonnxruntime.so.1 share/kesto-grab/models/ch_PP-OCRv4_rec_infer.onnx \
  share/kesto-grab/models/ppocr_keys_v1.txt; do
  [ -f "$prefix/$f" ] || { echo "missing after install: $f" >&2; exit 1; }
done
# Libraries come only from the system's folders, whatever folder the program is started from:
# in the build tree and once installed.
"$(dirname "$0")/check_runpath.sh" "$prefix/bin/kesto-grab" "$prefix/bin/kesto-ocr" \
  "$prefix/lib/kesto-grab/kesto-engines.so" "$prefix/lib/kesto-grab/kesto-engine-local.so" \
  "$build/bin/kesto-grab" "$build/bin/kesto-ocr" "$build/bin/kesto-engines.so" \
  "$build/bin/kesto-engine-local.so"
desktop-file-validate "$prefix/share/applications/org.kesto.grab.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/org.kesto.grab.metainfo.xml" >/dev/null
