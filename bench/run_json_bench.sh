#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the two peer libraries if missing, builds a Release build in build-bench/ and runs the
# JSON benchmark. Extra arguments go to the benchmark (e.g. --benchmark_filter=Parse).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
missing=()
for package in rapidjson-dev nlohmann-json3-dev; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if ((${#missing[@]} > 0)); then
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends \
    "${missing[@]}"
fi

[[ -f build-bench/CMakeCache.txt ]] || cmake -S . -B build-bench -G Ninja \
  -DCMAKE_BUILD_TYPE=Release -DTELVARO_BUILD_UI=OFF
cmake --build build-bench --target json_bench
exec build-bench/bench/json_bench --benchmark_min_time=1 "$@"
