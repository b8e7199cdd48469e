# SPDX-License-Identifier: GPL-3.0-or-later
"""The three masters of bench/cli_bench.sh, each making 1,000 reads of holding register 40001 of
station 1 on the same pty, in turns within each round so that they share the machine's state.

Each is timed as a whole process from start to its last answer, the yardstick all three share.
Beside that: telvaro-cli's time from its first to its last result (its own timestamps), without
start-up and opening the port; the libmodbus loop's own loop time, likewise.
"""
import argparse
import csv
import datetime
import io
import signal
import statistics
import subprocess
import time

READS = 1000
BAUD = "115200"


def run_telvaro(cli, pty):
    start = time.monotonic()
    result = subprocess.run(
        [cli, "--serial", pty, "--baud", BAUD, "--repeat", str(READS), "--interval", "0",
         "--format", "csv", "read", "1", "40001"],
        capture_output=True, check=False,
    )
    wall = time.monotonic() - start
    rows = list(csv.DictReader(io.StringIO(result.stdout.decode(), newline="")))
    failures = sum(row["ok"] != "true" for row in rows) + READS - len(rows)
    times = [datetime.datetime.fromisoformat(row["time"]) for row in (rows[0], rows[-1])]
    steady = (times[1] - times[0]).total_seconds() / (len(rows) - 1)
    return wall, failures, steady


def run_loop(loop, pty):
    start = time.monotonic()
    result = subprocess.run([loop, pty, BAUD, str(READS)], capture_output=True, check=False)
    wall = time.monotonic() - start
    fields = result.stdout.decode().split()
    # "reads N failures F seconds S"
    failures, seconds = int(fields[3]), float(fields[5])
    return wall, failures, seconds / READS


def run_mbpoll(pty):
    """mbpoll has no count of polls: it polls until stopped, so its results are counted as they
    come and it is stopped after the thousandth."""
    start = time.monotonic()
    process = subprocess.Popen(
        ["mbpoll", "-m", "rtu", "-a", "1", "-r", "1", "-c", "1", "-t", "4", "-b", BAUD,
         "-P", "none", "-d", "8", "-s", "1", "-l", "10", pty],
        stdout=subprocess.PIPE, text=True,
    )
    answered = failures = 0
    for line in process.stdout:
        if line.startswith("[1]:"):
            answered += 1
        elif "timeout" in line.lower() or "error" in line.lower():
            failures += 1
        if answered + failures >= READS:
            break
    wall = time.monotonic() - start
    process.send_signal(signal.SIGINT)
    try:
        process.wait(timeout=5)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    return wall, READS - answered, None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--loop", required=True)
    parser.add_argument("--pty", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    arguments = parser.parse_args()

    masters = {
        "telvaro-cli": lambda: run_telvaro(arguments.cli, arguments.pty),
        "libmodbus loop": lambda: run_loop(arguments.loop, arguments.pty),
        "mbpoll -l 10": lambda: run_mbpoll(arguments.pty),
    }
    walls = {name: [] for name in masters}
    steadies = {name: [] for name in masters}
    order = list(masters)
    print("round  master          wall (s)  per read (ms)  reads/s  failures  steady per read (ms)")
    for round_number in range(1, arguments.rounds + 1):
        for name in order:
            wall, failures, steady = masters[name]()
            walls[name].append(wall)
            if steady is not None:
                steadies[name].append(steady)
            print("%5d  %-14s  %8.3f  %13.3f  %7.1f  %8d  %s" % (
                round_number, name, wall, wall / READS * 1000, READS / wall, failures,
                "%.3f" % (steady * 1000) if steady is not None else "-"), flush=True)
        order = order[1:] + order[:1]

    median = {name: statistics.median(values) for name, values in walls.items()}
    print()
    print("median wall time per read: " + ", ".join(
        "%s %.3f ms" % (name, value / READS * 1000) for name, value in median.items()))
    print("telvaro-cli reads per second / mbpoll's: %.2f (goal: at least 5)" % (
        median["mbpoll -l 10"] / median["telvaro-cli"]))
    print("telvaro-cli time per read / the libmodbus loop's: %.2f (goal: at most 1.2)" % (
        median["telvaro-cli"] / median["libmodbus loop"]))
    steady = {name: statistics.median(values) for name, values in steadies.items() if values}
    print("steady state (start-up left out) telvaro-cli / libmodbus loop: %.2f" % (
        steady["telvaro-cli"] / steady["libmodbus loop"]))


if __name__ == "__main__":
    main()
