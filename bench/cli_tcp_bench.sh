#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# 1,000 Modbus TCP reads of holding register 40001 from libmodbus's TCP server on loopback, side
# by side in one run: telvaro-cli --framing tcp --repeat 1000 --interval 0 against a back-to-back
# libmodbus loop (bench/modbus_read_loop.c), each timed as a whole process, in turns.
#   bench/cli_tcp_bench.sh [path/to/telvaro-cli] [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
cli=${1:-build-bench/cli/telvaro-cli}
rounds=${2:-5}

source bench/install_missing.sh
install_missing libmodbus-dev pkg-config gcc g++

if [[ ! -x "$cli" ]]; then
  [[ -f build-bench/CMakeCache.txt ]] || cmake -S . -B build-bench -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DTELVARO_BUILD_UI=OFF -DTELVARO_BUILD_TESTS=OFF
  cmake --build build-bench --target telvaro-cli
  cli=build-bench/cli/telvaro-cli
fi

dir=$(mktemp -d)
device_pid=
cleanup() {
  [[ -z $device_pid ]] || { kill "$device_pid" 2>/dev/null || true; wait "$device_pid" 2>/dev/null || true; }
  rm -rf "$dir"
}
trap cleanup EXIT

gcc -O2 -Wall -Wextra -o "$dir/modbus_read_loop" bench/modbus_read_loop.c \
  $(pkg-config --cflags --libs libmodbus)
g++ -O2 -Wall -Wextra -o "$dir/device" tests/fixtures/libmodbus_tcp_device.cpp \
  $(pkg-config --cflags --libs libmodbus)

"$dir/device" >"$dir/device.out" &
device_pid=$!
for _ in $(seq 150); do grep -q '^PORT ' "$dir/device.out" 2>/dev/null && break; sleep 0.1; done
port=$(awk '/^PORT /{print $2}' "$dir/device.out")
[[ -n $port ]] || { echo "the libmodbus device did not start" >&2; exit 1; }

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
/usr/bin/python3 - "$cli" "$dir/modbus_read_loop" "$port" "$rounds" <<'PY'
import statistics, subprocess, sys, time
cli, loop, port, rounds = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
READS = 1000
def telvaro():
    start = time.monotonic()
    result = subprocess.run([cli, "--connect", "127.0.0.1:" + port, "--framing", "tcp",
                             "--repeat", str(READS), "--interval", "0", "--format", "csv",
                             "read", "1", "40001"], capture_output=True)
    wall = time.monotonic() - start
    rows = result.stdout.decode().splitlines()[1:]
    return wall, READS - sum(row.endswith(",true") for row in rows)
def libmodbus():
    start = time.monotonic()
    result = subprocess.run([loop, "tcp", "127.0.0.1", port, str(READS)], capture_output=True)
    wall = time.monotonic() - start
    return wall, int(result.stdout.decode().split()[3])
masters = {"telvaro-cli": telvaro, "libmodbus loop": libmodbus}
walls = {name: [] for name in masters}
order = list(masters)
print("round  master          wall (s)  per read (us)  failures")
for number in range(1, rounds + 1):
    for name in order:
        wall, failures = masters[name]()
        walls[name].append(wall)
        print("%5d  %-14s  %8.3f  %13.1f  %8d" % (number, name, wall, wall / READS * 1e6, failures),
              flush=True)
    order = order[1:] + order[:1]
median = {name: statistics.median(values) for name, values in walls.items()}
print("median per read: " + ", ".join("%s %.1f us" % (n, v / READS * 1e6) for n, v in median.items()))
print("telvaro-cli / libmodbus loop: %.3f (goal: at most 1.2)" % (
    median["telvaro-cli"] / median["libmodbus loop"]))
PY
