#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Packs the test build as tools/package.sh packs a release, then checks the package: its files,
# its version, dependencies found from the binary, and that apt accepts it on this machine.
#   deb_test.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1
source=$2
version=$3
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

deb=$(bash "$source/tools/package.sh" --build-dir "$build" --output "$work")
[[ $(basename "$deb") == "telvaro_${version}_$(dpkg --print-architecture).deb" ]] ||
  fail "unexpected package name $deb"

echo "== files (directories left out)"
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort >"$work/files"
# One path a line; a program installed beside telvaro adds its line there.
grep -v '^#' "$here/deb_files.txt" | sort >"$work/expected"
diff -u "$work/expected" "$work/files" || fail "the package's files differ from deb_files.txt"

echo "== control"
dpkg-deb --field "$deb" Package Version Architecture Depends
[[ $(dpkg-deb --field "$deb" Package) == telvaro ]] || fail "package name"
[[ $(dpkg-deb --field "$deb" Version) == "$version" ]] || fail "version is not the project's"
depends=$(dpkg-deb --field "$deb" Depends)
# Found by dpkg-shlibdeps from the binary, not written by hand.
for library in libc6 libqt6core6 libqt6widgets6 libqt6serialport6 libqt6network6 \
  libqt6charts6 libqscintilla2-qt6; do
  [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

echo "== lintian"
# Errors and warnings fail.
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || {
  cat "$work/lintian.log" >&2
  fail "lintian found errors or warnings"
}

echo "== copyright"
copyright=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/telvaro/copyright)
[[ $(head -n 1 <<<"$copyright") == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
  fail "the copyright file is not in the machine-readable format"
grep -qx 'License: GPL-3+' <<<"$copyright" || fail "the copyright file names no GPL-3+ licence"

echo "== apt accepts it"
apt-get install --simulate "$deb" >"$work/apt.log" 2>&1 || {
  cat "$work/apt.log" >&2
  fail "apt-get install --simulate refused the package"
}
grep -E '^Inst telvaro ' "$work/apt.log" || { cat "$work/apt.log" >&2; fail "apt would not install telvaro"; }
echo "package test passed"
