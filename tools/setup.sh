#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages Telvaro needs to build, run and test, skipping those already there.
# Sourced or run by run.sh and test.sh; needs root (or sudo) only when something is missing.
set -euo pipefail

telvaro_packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libqscintilla2-qt6-dev libgl-dev
  # Qt Charts' CMake files need Qt OpenGL's, which qt6-charts-dev does not pull in.
  qt6-charts-dev libqt6opengl6-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-pymodbus python3-serial python3-serial-asyncio socat libmodbus-dev
  fonts-noto-cjk
  # The install and package tests: validators, dpkg-shlibdeps and the file type check CPack uses.
  desktop-file-utils appstream dpkg-dev file
  # The manual pages' check (man), the completion's (bash-completion) and the package's (lintian).
  man-db bash-completion lintian
)

missing=()
for package in "${telvaro_packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]} > 0)); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
