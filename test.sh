#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, then builds and runs every test twice: in a normal build (build-test/)
# and with AddressSanitizer and UBSan (build-asan/). Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"

bash tools/setup.sh

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

run_suite() {
  local dir=$1
  shift
  [[ -f "$dir/CMakeCache.txt" ]] || cmake -S . -B "$dir" -G Ninja -DTELVARO_WERROR=ON "$@"
  cmake --build "$dir"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300
}

echo "== normal build =="
run_suite build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo

echo "== AddressSanitizer and UBSan build =="
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DTELVARO_SANITIZE=ON
