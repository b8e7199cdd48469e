#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang and libFuzzer (ASan and UBSan on) and fuzzes one of them.
#   fuzz/run.sh NAME [SECONDS]   e.g. fuzz/run.sh json 600
# New inputs go to fuzz/out/NAME (not committed); crashes to fuzz/out/NAME-crashes.
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:?usage: fuzz/run.sh NAME [SECONDS]}
seconds=${2:-60}

bash tools/setup.sh
for package in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$package"
done

[[ -f build-fuzz/CMakeCache.txt ]] || CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELVARO_FUZZ=ON -DTELVARO_BUILD_TESTS=OFF -DTELVARO_BUILD_UI=OFF
cmake --build build-fuzz --target "${name}_fuzz"

mkdir -p "fuzz/out/$name" "fuzz/out/$name-crashes"
"build-fuzz/fuzz/${name}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="fuzz/out/$name-crashes/" "fuzz/out/$name" "fuzz/corpus/$name"
