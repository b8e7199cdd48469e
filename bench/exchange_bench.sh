#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts pymodbus with its RTU framer on a TCP port and on one end of a socat pty pair, runs
# exchange_bench against them and stops them again. Arguments after the program go to it.
#   bench/exchange_bench.sh [path/to/exchange_bench] [benchmark flags...]
set -euo pipefail
cd "$(dirname "$0")/.."
bench=${1:-build-bench/bench/exchange_bench}
shift || true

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

/usr/bin/python3 tests/fixtures/modbus_device.py tcp >"$dir/tcp.out" &
pids+=($!)
socat "pty,raw,echo=0,link=$dir/telvaro" "pty,raw,echo=0,link=$dir/device" &
pids+=($!)
await "$dir/device"
await "$dir/telvaro"
/usr/bin/python3 tests/fixtures/modbus_device.py pty "$dir/device" >"$dir/pty.out" &
pids+=($!)
await "$dir/tcp.out" '^PORT '
await "$dir/pty.out" '^READY'

port=$(awk '/^PORT /{print $2}' "$dir/tcp.out")
"$bench" "--tcp-port=$port" "--pty=$dir/telvaro" "$@"
