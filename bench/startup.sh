#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up time of Telvaro against a bare Qt Widgets window of the same size with one Chinese label
# (bench/bare_window.cpp): from launching each program to its window being shown on one X server
# (Xvfb), runs interleaved so that both see the same load. Each Telvaro run starts in an empty run
# directory. Prints every run, both medians and their ratio.
#   bench/startup.sh [RUNS] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-11}
build=${2:-build}

bash tools/setup.sh
for package in xvfb xdotool; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$package"
done
[[ -f $build/CMakeCache.txt ]] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTELVARO_BUILD_TESTS=OFF
cmake --build "$build" --target telvaro

work=$(mktemp -d)
xvfb=
cleanup() {
  [[ -z $xvfb ]] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# -O2 and the same Qt as Telvaro; -fPIC as Qt's reduce-relocations build asks.
g++ -std=c++20 -O2 -fPIC -o "$work/bare_window" bench/bare_window.cpp \
  $(pkg-config --cflags --libs Qt6Widgets)

# A display number nobody uses.
for ((number = 90 + RANDOM % 100; ; number++)); do
  [[ -e /tmp/.X11-unix/X$number || -e /tmp/.X$number-lock ]] || break
done
display=:$number
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for ((i = 0; i < 100; i++)); do
  DISPLAY=$display xdotool getdisplaygeometry >/dev/null 2>&1 && break
  sleep 0.05
done

# Launches the program and prints the milliseconds until a window of that title shows.
time_to_window() {
  local title=$1 log=$2
  shift 2
  local start end pid
  start=$(date +%s%N)
  DISPLAY=$display "$@" >"$log" 2>&1 &
  pid=$!
  until DISPLAY=$display xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; do
    sleep 0.002
    if (($(date +%s%N) - start > 10000000000)); then
      echo "no window \"$title\" after 10 s:" >&2
      cat "$log" >&2
      break
    fi
  done
  end=$(date +%s%N)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo $(((end - start) / 1000000))
}

median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }

telvaro_times=()
bare_times=()
echo "uptime: $(uptime)"
for ((i = 1; i <= runs; i++)); do
  run_dir=$work/run$i
  mkdir -p "$run_dir"
  cp "$build/ui/telvaro" "$run_dir/"
  telvaro_ms=$(time_to_window Telvaro "$run_dir/output.log" "$run_dir/telvaro")
  bare_ms=$(time_to_window TelvaroBare "$work/bare.log" "$work/bare_window")
  telvaro_times+=("$telvaro_ms")
  bare_times+=("$bare_ms")
  echo "run $i: telvaro $telvaro_ms ms, bare window $bare_ms ms"
done
telvaro_median=$(median "${telvaro_times[@]}")
bare_median=$(median "${bare_times[@]}")
echo "median over $runs runs: telvaro $telvaro_median ms, bare window with a Chinese label" \
  "$bare_median ms, ratio $(awk -v a="$telvaro_median" -v b="$bare_median" 'BEGIN { printf "%.2f", a / b }')"
echo "uptime: $(uptime)"
