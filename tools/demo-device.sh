#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A MODBUS RTU device to try Telvaro without hardware: station 1 with a counter, a float and
# coils (see tools/demo_device.py). Uses pymodbus and socat, which ./test.sh installs.
#
#   tools/demo-device.sh tcp [PORT]        listens on 127.0.0.1:PORT (default 3855), for the
#                                          TCP client line
#   tools/demo-device.sh connect HOST:PORT connects to Telvaro's TCP server line, as a device
#                                          behind a cellular modem does, and reconnects when
#                                          the connection drops
#   tools/demo-device.sh serial            serves one end of a pty pair and prints the
#                                          [SerialPorts] lines that point Com1 at the other end
#
# Runs until Ctrl+C; stops everything it started.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
device=("$python" "$here/demo_device.py")

usage() {
  sed -n '4,11s/^# \{0,1\}//p' "$0" >&2
  exit 2
}

children=()
work=
cleanup() {
  for pid in "${children[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [[ -z $work ]] || rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A TCP port on 127.0.0.1 that nothing listens on now, for the device behind the bridge.
free_port() {
  "$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Starts the device in the background and waits for its READY line.
start_device() {
  local ready=$1
  shift
  "${device[@]}" "$@" >"$ready" &
  children+=($!)
  for ((i = 0; i < 300; i++)); do
    grep -q READY "$ready" 2>/dev/null && return 0
    kill -0 "${children[-1]}" 2>/dev/null || { echo "the demo device did not start" >&2; exit 1; }
    sleep 0.1
  done
  echo "the demo device did not start within 30 s" >&2
  exit 1
}

work=$(mktemp -d)
case ${1:-} in
tcp)
  port=${2:-3855}
  [[ $port =~ ^[0-9]+$ ]] || usage
  start_device "$work/ready" tcp "$port"
  echo "Demo device listening on 127.0.0.1:$port (station 1)."
  echo "In Telvaro: page TCP客户端, 远程IP 127.0.0.1, 远程端口 $port, 打开; line TCP客户端; 发送."
  wait "${children[0]}"
  ;;
connect)
  target=${2:-}
  [[ $target =~ ^[^:]+:[0-9]+$ ]] || usage
  inner=$(free_port)
  start_device "$work/ready" tcp "$inner"
  echo "Demo device (station 1) connecting to Telvaro at $target; Ctrl+C stops it."
  # Each bridge lasts one connection: when Telvaro drops it, or is not listening yet, the next
  # one is tried a second later.
  while true; do
    socat "TCP:$target,connect-timeout=5" "TCP:127.0.0.1:$inner" 2>/dev/null &
    children+=($!)
    wait "${children[-1]}" || true
    echo "$(date +%T) connection to $target ended or refused; retrying in 1 s"
    sleep 1
  done
  ;;
serial)
  ends=${TMPDIR:-/tmp}/telvaro-demo-$(id -u)
  mkdir -p "$ends"
  socat "pty,raw,echo=0,link=$ends/telvaro" "pty,raw,echo=0,link=$ends/device" &
  children+=($!)
  for ((i = 0; i < 100; i++)); do
    [[ -e $ends/telvaro && -e $ends/device ]] && break
    sleep 0.1
  done
  [[ -e $ends/telvaro ]] || { echo "socat did not make the pty pair" >&2; exit 1; }
  start_device "$work/ready" pty "$ends/device"
  echo "Demo device (station 1) on a pty pair. Put these lines into setup.ini in Telvaro's run"
  echo "directory, start Telvaro, choose Com1 and press 打开:"
  echo
  echo "[SerialPorts]"
  echo "Com1=$ends/telvaro"
  echo
  wait "${children[1]}"
  ;;
*)
  usage
  ;;
esac
