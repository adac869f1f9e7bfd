#!/usr/bin/env bash
# Installs what the OCR benchmarks need beyond the test packages: headless Chromium, which draws
# bench_ocr_screens' pages, and the Noto CJK faces a Chinese desktop usually has. Bench-only:
# neither the build nor the tests need them.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
"$here/../../scripts/deps.sh" --test

want=(chromium fonts-noto-cjk fonts-dejavu-core fonts-dejavu-extra fonts-liberation2
  fonts-wqy-microhei fonts-wqy-zenhei)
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
