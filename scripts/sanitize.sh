#!/usr/bin/env bash
# Builds the non-GUI libraries, their tests and the fuzz targets with clang under ASan and UBSan
# (build/sanitize), runs those tests, then each fuzz target for a short fixed time.
#   scripts/sanitize.sh [SECONDS_PER_FUZZ_TARGET]   (default 20)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-20}"
build=build/sanitize
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# -fsanitize=fuzzer-no-link gives the libraries the coverage that libFuzzer steers by.
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
flags+=" -fsanitize=fuzzer-no-link"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" -DCMAKE_CXX_FLAGS="$flags" \
  -DKESTO_BUILD_GUI=OFF -DKESTO_BUILD_BENCH=OFF -DKESTO_BUILD_FUZZ=ON >/dev/null
# The build lists each test binary's cases by running it: leak checks apply there too.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp"
cmake --build "$build" -j"$(nproc)"

ctest --test-dir "$build" --output-on-failure -j2

scripts/fuzz.sh "$seconds"
