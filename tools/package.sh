#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package of Telvaro: a Release build in build-package/, then CPack makes
# telvaro_<version>_<architecture>.deb from it, the version being the project's and the
# dependencies those dpkg-shlibdeps finds for the binary.
#   tools/package.sh [--build-dir DIR] [--output DIR]
# --build-dir packs an existing configured build instead (the tests pack their own build);
# --output is where the .deb goes (default: the build folder). Prints the path of the .deb.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-package
output=
while (($# > 0)); do
  case $1 in
  --build-dir) build=$2; shift 2 ;;
  --output) output=$2; shift 2 ;;
  *) echo "usage: tools/package.sh [--build-dir DIR] [--output DIR]" >&2; exit 2 ;;
  esac
done
output=${output:-$build}

if [[ ! -f $build/CMakeCache.txt ]]; then
  bash tools/setup.sh >&2
  # Debian's build flags with every hardening feature: stack protector, fortified functions,
  # read-only relocations bound at start.
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTELVARO_BUILD_TESTS=OFF \
    "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)" >&2
fi
cmake --build "$build" >&2
mkdir -p "$output"
output=$(cd "$output" && pwd)
# CPack's working tree goes beside the package, so that packing never touches the build itself.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$output" >&2
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
deb="$output/telvaro_${version}_$(dpkg --print-architecture).deb"
[[ -f $deb ]] || { echo "no package at $deb" >&2; exit 1; }
echo "$deb"
