#!/usr/bin/env bash
# Installs what the OCR benchmarks need beyond the test packages: headless Chromium, which draws
# bench_ocr_screens' pages, and the Noto CJK faces a Chinese desktop usually has. With --held-out,
# also the faces of bench_ocr_screens --held-out-faces, which the corpus never uses. Bench-only:
# neither the build nor the tests need them.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
"$here/../../scripts/deps.sh" --test

want=(chromium fonts-noto-cjk fonts-dejavu-core fonts-dejavu-extra fonts-liberation2
  fonts-wqy-microhei fonts-wqy-zenhei)
[ "${1:-}" = "--held-out" ] && want+=(fonts-cantarell fonts-droid-fallback fonts-noto-core
  fonts-arphic-uming fonts-roboto fonts-jetbrains-mono fonts-open-sans fonts-lxgw-wenkai fonts-hack)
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
