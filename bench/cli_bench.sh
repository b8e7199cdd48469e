#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# 1,000 reads of holding register 40001 from pymodbus on one end of a socat pty pair at 115200
# baud, side by side in one run: telvaro-cli --repeat 1000 --interval 0, mbpoll at its fastest poll
# rate, and a back-to-back libmodbus loop (bench/modbus_read_loop.c). Installs mbpoll and
# libmodbus-dev when they are missing, builds what it runs, starts and stops the device.
#   bench/cli_bench.sh [path/to/telvaro-cli] [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
cli=${1:-build-bench/cli/telvaro-cli}
rounds=${2:-3}

source bench/install_missing.sh
install_missing mbpoll libmodbus-dev pkg-config gcc socat python3-pymodbus

if [[ ! -x "$cli" ]]; then
  [[ -f build-bench/CMakeCache.txt ]] || cmake -S . -B build-bench -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DTELVARO_BUILD_UI=OFF -DTELVARO_BUILD_TESTS=OFF
  cmake --build build-bench --target telvaro-cli
  cli=build-bench/cli/telvaro-cli
fi

dir=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT

# Waits up to 15 s for a file to exist and, with a pattern, to hold a line matching it.
await() {
  for _ in $(seq 150); do
    if [[ -e "$1" ]] && { [[ $# -lt 2 ]] || grep -q "$2" "$1"; }; then return 0; fi
    sleep 0.1
  done
  echo "gave up waiting for $1" >&2
  return 1
}

gcc -O2 -Wall -Wextra -o "$dir/modbus_read_loop" bench/modbus_read_loop.c \
  $(pkg-config --cflags --libs libmodbus)

socat "pty,raw,echo=0,link=$dir/master" "pty,raw,echo=0,link=$dir/device" &
pids+=($!)
await "$dir/device"
await "$dir/master"
/usr/bin/python3 tests/fixtures/modbus_device.py pty "$dir/device" >"$dir/device.out" &
pids+=($!)
await "$dir/device.out" '^READY'

/usr/bin/python3 bench/cli_bench.py --cli "$cli" --loop "$dir/modbus_read_loop" \
  --pty "$dir/master" --rounds "$rounds"
