#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the fleet benchmark (a thousand dialling devices on the server line while twenty of them
# are polled) and says what the machine was doing, since the devices share its cores.
#   bench/fleet_bench.sh [path/to/fleet_bench] [DEVICES] [EXCHANGES]
set -euo pipefail
cd "$(dirname "$0")/.."
bench=${1:-build/bench/fleet_bench}
shift || true

echo "cores: $(nproc); load before: $(cut -d' ' -f1-3 /proc/loadavg)"
# The fleet and the line each hold a descriptor per device.
ulimit -n "$(ulimit -Hn)"
"$bench" "$@"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
