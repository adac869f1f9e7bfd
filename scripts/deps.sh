#!/usr/bin/env bash
# Installs, with apt-get, whatever of the build and test packages is missing. Quiet and quick
# when everything is there.
set -euo pipefail

# The labels are Chinese: a desktop without a CJK font would show boxes. The local engine is
# Tesseract with its Simplified Chinese and English language data; it reads PNG and JPEG images
# with libpng and libjpeg itself. QR codes and barcodes are read with ZXing-C++.
build_pkgs=(cmake ninja-build g++ pkg-config qtbase5-dev qtbase5-dev-tools libcurl4-openssl-dev
  libssl-dev nlohmann-json3-dev libcli11-dev libx11-dev libxext-dev fonts-wqy-microhei libtesseract-dev
  libleptonica-dev libpng-dev libjpeg-dev tesseract-ocr-chi-sim tesseract-ocr-eng libzxing-dev)
# The local engine's tests and benchmark draw text in common desktop fonts; the benchmark compares
# with the tesseract command line. Xorg's dummy driver and xrandr give the tests a desktop of two
# monitors. The single-instance tests make a throw-away second user with useradd. The sanitizer
# builds are clang's, which brings its own OpenMP for the local engine. The codes' tests draw QR
# and Micro QR codes of raw bytes with qrencode.
test_pkgs=(googletest libgtest-dev libbenchmark-dev xvfb openbox xdotool xclip x11-utils openssl
  curl python3 clang-format desktop-file-utils appstream dpkg-dev file fonts-dejavu-core
  fonts-liberation2 fonts-urw-base35 fonts-wqy-zenhei tesseract-ocr clang libclang-rt-14-dev
  libomp-14-dev libxtst-dev xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils passwd qrencode)

want=("${build_pkgs[@]}")
[ "${1:-}" = "--test" ] && want+=("${test_pkgs[@]}")

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
