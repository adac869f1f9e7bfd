#!/usr/bin/env bash
# Builds the Debian package with cpack, unpacks it into a scratch root (dpkg -x) and checks its
# dependencies, its files and, with their validators, its desktop entry and metainfo.
# Usage: package_deb.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$1
work=$2

for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (scripts/deps.sh --test)"; exit 77; }
done

rm -rf "$work"
mkdir -p "$work/root"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; exit 1; }
deb=$(ls "$work"/kesto-grab_*.deb)
echo "package: $(basename "$deb") ($(stat -c %s "$deb") bytes)"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
fail=0
for want in libqt5widgets5 libqt5dbus5 libx11-6 libcurl4 fonts-wqy-microhei libtesseract5 libzxing2 \
  qtwayland5 tesseract-ocr-chi-sim tesseract-ocr-eng; do
  grep -Eq "(^|, )$want( |,|$)" <<<"$depends" || { echo "Depends lacks $want" >&2; fail=1; }
done

dpkg -x "$deb" "$work/root"
for f in usr/bin/kesto-grab usr/bin/kesto-ocr usr/lib/kesto-grab/kesto-engines.so \
  usr/lib/kesto-grab/kesto-engine-local.so usr/share/kesto-grab/config/config.ini \
  usr/share/kesto-grab/image/logo.ico usr/share/applications/org.kesto.grab.desktop \
  usr/share/metainfo/org.kesto.grab.metainfo.xml usr/lib/kesto-grab/libonnxruntime.so.1 \
  usr/share/kesto-grab/models/ch_PP-OCRv4_det_infer.onnx \
  usr/share/kesto-grab/models/ch_PP-OCRv4_rec_infer.onnx \
  usr/share/kesto-grab/models/ch_ppocr_mobile_v2.0_cls_infer.onnx \
  usr/share/kesto-grab/models/ppocr_keys_v1.txt usr/share/doc/kesto-grab/onnxruntime-LICENSE \
  usr/share/doc/kesto-grab/paddleocr-models-NOTICE; do
  [ -f "$work/root/$f" ] || { echo "not in the package: $f" >&2; fail=1; }
done
for size in 16 24 32 48 64 128 256; do
  png="$work/root/usr/share/icons/hicolor/${size}x${size}/apps/kesto-grab.png"
  file "$png" | grep -q "PNG image data, $size x $size" || { echo "bad icon: $png" >&2; fail=1; }
done
"$(dirname "$0")/check_runpath.sh" "$work/root/usr/bin/kesto-grab" "$work/root/usr/bin/kesto-ocr" \
  "$work/root/usr/lib/kesto-grab/kesto-engines.so" \
  "$work/root/usr/lib/kesto-grab/kesto-engine-local.so" || fail=1
desktop-file-validate "$work/root/usr/share/applications/org.kesto.grab.desktop" || fail=1
appstreamcli validate --no-net "$work/root/usr/share/metainfo/org.kesto.grab.metainfo.xml" || fail=1
exit $fail
