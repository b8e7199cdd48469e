#!/usr/bin/env bash
# Start-up time of Telvaro: from launching the program to its main window being shown on an X
# server (Xvfb), over several runs, each in an empty run directory. Prints every run and the median.
#   bench/startup.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-11}

bash tools/setup.sh
for package in xvfb xdotool; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$package"
done
[[ -f build/CMakeCache.txt ]] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTELVARO_BUILD_TESTS=OFF
cmake --build build --target telvaro

display=:$((200 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x900x24 >/dev/null 2>&1 &
xvfb=$!
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
sleep 1

times=()
for ((i = 1; i <= runs; i++)); do
  run_dir="$work/run$i"
  mkdir -p "$run_dir"
  cp build/ui/telvaro "$run_dir/"
  start=$(date +%s%N)
  DISPLAY=$display "$run_dir/telvaro" >"$run_dir/output.log" 2>&1 &
  pid=$!
  until DISPLAY=$display xdotool search --onlyvisible --name '^Telvaro$' >/dev/null 2>&1; do
    sleep 0.002
    if (($(date +%s%N) - start > 10000000000)); then
      echo "run $i: no window after 10 s:" >&2
      cat "$run_dir/output.log" >&2
      break
    fi
  done
  end=$(date +%s%N)
  kill $pid 2>/dev/null
  wait $pid 2>/dev/null || true
  ms=$(((end - start) / 1000000))
  times+=("$ms")
  echo "run $i: $ms ms"
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
echo "median: $median ms over $runs runs"
