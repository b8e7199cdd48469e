#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Telvaro and telvaro-cli (Release, in build/) after installing what is missing, then starts
# the window.
set -euo pipefail
cd "$(dirname "$0")"

bash tools/setup.sh
[[ -f build/CMakeCache.txt ]] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTELVARO_BUILD_TESTS=OFF
cmake --build build --target telvaro telvaro-cli
exec build/ui/telvaro "$@"
