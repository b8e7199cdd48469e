# SPDX-License-Identifier: GPL-3.0-or-later
"""telvaro-cli as a user runs it: the program against pymodbus over the three lines, its output
read back with Python's own csv and json readers, its exit statuses and its ending on a signal.

    TELVARO_CLI=path/to/telvaro-cli TELVARO_FIXTURES=tests/fixtures \\
        /usr/bin/python3 cli_end_to_end_test.py [TestClass ...]

Every process a test starts (devices, socat) is stopped by the test; ports are picked free on
127.0.0.1.
"""
import csv
import ctypes
import datetime
import io
import json
import os
import re
import select
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

CLI = os.environ.get("TELVARO_CLI", "")
FIXTURES = os.environ.get("TELVARO_FIXTURES", "")
PYTHON = "/usr/bin/python3"
# Generous bounds for a machine busy with other builds.
START_SECONDS = 30
RUN_SECONDS = 120
# From a signal to the program's end: the exchange under way, plus slack for a busy machine.
SIGNAL_SECONDS = 5

READ_KEYS = ["time", "station", "register", "type", "value", "frame", "answer", "ok"]
SEND_KEYS = ["time", "frame", "answer", "ok"]
POLL_KEYS = ["time", "script", "value", "frame", "answer", "ok"]
SCAN_KEYS = ["time", "baud", "parity", "station", "answer", "exception"]
DEVICE_EVENT_KEYS = ["time", "event", "connection", "device", "address", "port"]
DEVICE_NOT_CONNECTED = "设备未连接"
TIME_FORMAT = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$")
FRAME_CHECK_ERROR = "报文效验错误"


_LIBC = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1


def die_with_parent():
    """Run in each child before it starts: the kernel kills it when this test process ends, so
    that a test killed by its time limit leaves no device, bridge or program behind."""
    _LIBC.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


def spawn(arguments, **options):
    return subprocess.Popen(arguments, preexec_fn=die_with_parent, **options)


def crc(body):
    """CRC-16/MODBUS of a hex text, low byte first, as it travels."""
    register = 0xFFFF
    for byte in bytes.fromhex(body):
        register ^= byte
        for _ in range(8):
            register = (register >> 1) ^ 0xA001 if register & 1 else register >> 1
    return "%02X%02X" % (register & 0xFF, register >> 8)


class LineReader:
    """Whole lines of a child's output stream, waited for with a deadline."""

    def __init__(self, stream):
        self.stream = stream
        self.buffer = b""

    def wait_for(self, prefix, seconds):
        deadline = time.monotonic() + seconds
        while True:
            while b"\n" in self.buffer:
                line, self.buffer = self.buffer.split(b"\n", 1)
                text = line.decode("utf-8", "replace").strip()
                if text.startswith(prefix):
                    return text
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.stream], [], [], left)
            if ready:
                chunk = os.read(self.stream.fileno(), 4096)
                if not chunk:
                    return None
                self.buffer += chunk


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=2)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout=2)
    for stream in (process.stdout, process.stderr):
        if stream:
            stream.close()


def start_device(*arguments, ready):
    process = spawn(
        [PYTHON, os.path.join(FIXTURES, "modbus_device.py"), *arguments],
        stdout=subprocess.PIPE,
        stderr=subprocess.DEVNULL,
    )
    line = LineReader(process.stdout).wait_for(ready, START_SECONDS)
    if line is None:
        stop(process)
        raise RuntimeError("the pymodbus device did not start")
    return process, line


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def run_cli(arguments, timeout=RUN_SECONDS):
    """Runs the program; its output as UTF-8 text with line ends kept as they were written."""
    result = subprocess.run([CLI, *arguments], capture_output=True, timeout=timeout,
                            preexec_fn=die_with_parent)
    return subprocess.CompletedProcess(
        result.args, result.returncode, result.stdout.decode("utf-8"),
        result.stderr.decode("utf-8"))


def write_script(folder, name, station, data_type, register, value_type, formula, device=None):
    """A script file as the editor stores it: compact JSON of eight strings, and the device as a
    ninth when it names one, code page 936."""
    members = [
        ("站号", station),
        ("数据类型", data_type),
        ("寄存器", register),
        ("数值类型", value_type),
        ("小数位数", "-1"),
        ("读写", "0"),
        ("上行公式", formula),
        ("下发公式", "假"),
    ]
    if device is not None:
        members.append(("设备", device))
    text = json.dumps(dict(members), ensure_ascii=False, separators=(",", ":"))
    with open(os.path.join(folder, name + ".json"), "wb") as file:
        file.write(text.encode("gbk"))


def make_run_directory(setup_ini=None):
    """A run directory with a script folder; the scripts' names test CSV quoting and UTF-8."""
    directory = tempfile.TemporaryDirectory()
    scripts = os.path.join(directory.name, "script")
    os.mkdir(scripts)
    write_script(scripts, "温度", "0", "0", "40001", "0", "%s/10")
    write_script(scripts, "float", "0", "0", "40004", "6", "")
    write_script(scripts, "coil", "0", "1", "00001", "假", "假")
    write_script(scripts, 'pump, "east"', "0", "0", "30002", "0", "%s+1")
    # Station 5: nobody answers.
    write_script(scripts, "absent", "4", "0", "40001", "0", "")
    if setup_ini is not None:
        with open(os.path.join(directory.name, "setup.ini"), "wb") as file:
            file.write(setup_ini.encode("gbk"))
    return directory


EXPECTED_POLL = {
    "温度": ("12.3", True),
    "float": ("12.3", True),
    "coil": ("1", True),
    'pump, "east"': ("21", True),
    "absent": (FRAME_CHECK_ERROR, False),
}


def json_rows(result):
    return [json.loads(line) for line in result.stdout.splitlines()]


class LineCases:
    """What every line must carry. A subclass starts the device and says how to run over its line
    with `cli(arguments)`; the device is pymodbus with registers 123, 2, 3, 4144 CCCD, 1DC0 FFFE,
    input registers 10, 20, coils 1 0 1 ..., discrete inputs 0 1 ...."""

    # Rows made on the server line end with the device they went to.
    extra_keys = []

    def keys(self, keys):
        return keys + self.extra_keys

    def read_row(self, *arguments):
        result = self.cli(["--format", "jsonl", "read", *arguments])
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = json_rows(result)
        self.assertEqual(len(rows), 1, result.stdout)
        self.assertEqual(list(rows[0]), self.keys(READ_KEYS))
        return rows[0]

    def test_reads_decode_every_value_type(self):
        cases = [
            # arguments, type shown, value
            (["1", "40001"], "uint16", "123"),
            (["1", "40007", "int16"], "int16", "-2"),
            (["1", "40004", "uint32-abcd"], "uint32-abcd", "1095027917"),
            (["1", "40006", "uint32-cdab"], "uint32-cdab", "4294843840"),
            (["1", "40006", "int32-abcd"], "int32-abcd", "499187710"),
            (["1", "40006", "int32-cdab"], "int32-cdab", "-123456"),
            (["1", "40004", "float-abcd"], "float-abcd", "12.3"),
            (["1", "40004", "float-cdab"], "float-cdab", "-1.07613e+008"),
            (["1", "40006", "5"], "int32-cdab", "-123456"),
            (["1", "30002"], "uint16", "20"),
            (["1", "30001", "uint32-abcd"], "uint32-abcd", "655380"),
            (["1", "00001"], "bit", "1"),
            (["1", "00002"], "bit", "0"),
            (["1", "10002"], "bit", "1"),
        ]
        for arguments, type_name, value in cases:
            with self.subTest(arguments=arguments):
                row = self.read_row(*arguments)
                self.assertEqual((row["type"], row["value"], row["ok"]), (type_name, value, True))
                self.assertEqual((row["station"], row["register"]), (1, arguments[1]))
                self.assertEqual(row["frame"][-4:], crc(row["frame"][:-4]))
                self.assertEqual(row["answer"][-4:], crc(row["answer"][:-4]))

    def test_writes_reach_the_device(self):
        cases = [
            # register, value, type, request without CRC, value read back
            ("40002", "-5", "int16", "01060001FFFB", "-5"),
            ("40002", "123456", "uint32-cdab", "011000010002" + "04E2400001", "123456"),
            ("40002", "-1.5", "float-abcd", "011000010002" + "04BFC00000", "-1.5"),
            # Coil 4, which no other test reads.
            ("00004", "1", "uint16", "01050003FF00", "1"),
        ]
        for register, value, type_name, request, back in cases:
            with self.subTest(register=register, type=type_name):
                result = self.cli(["--format", "jsonl", "write", "1", register, value, type_name])
                self.assertEqual(result.returncode, 0, result.stderr)
                [row] = json_rows(result)
                self.assertEqual(list(row), self.keys(READ_KEYS))
                self.assertEqual((row["value"], row["ok"]), (value, True))
                self.assertEqual(row["frame"], request + crc(request))
                self.assertEqual(len(row["answer"]), 16, row["answer"])
                self.assertEqual(self.read_row("1", register, type_name)["value"], back)

    def test_poll_reports_every_script_of_the_folder(self):
        result = self.cli(["--format", "csv", "--timeout", "300", "poll"])
        self.assertEqual(result.returncode, 1, "one script's device does not answer")
        table = list(csv.reader(io.StringIO(result.stdout, newline="")))
        self.assertEqual(table[0], self.keys(POLL_KEYS))
        rows = [dict(zip(table[0], row)) for row in table[1:]]
        self.assertEqual(
            {row["script"]: (row["value"], row["ok"] == "true") for row in rows}, EXPECTED_POLL
        )
        self.assertEqual({row.get("device") for row in rows}, {"" if self.extra_keys else None})
        absent = next(row for row in rows if row["script"] == "absent")
        self.assertEqual((absent["frame"], absent["answer"]), ("050300000001" + crc("050300000001"), ""))

    def test_send_appends_the_crc_unless_told_not_to(self):
        for arguments in (["send", "010300000001"], ["--no-crc", "send", "010300000001840a"]):
            with self.subTest(arguments=arguments):
                result = self.cli(["--format", "jsonl", *arguments])
                self.assertEqual(result.returncode, 0, result.stderr)
                [row] = json_rows(result)
                self.assertEqual(list(row), self.keys(SEND_KEYS))
                self.assertEqual(
                    (row["frame"], row["answer"], row["ok"]),
                    ("010300000001840A", "010302007BF867", True),
                )


class TcpDeviceFixture:
    @classmethod
    def setUpClass(cls):
        cls.device, line = start_device("tcp", ready="PORT ")
        cls.device_port = int(line.split()[1])
        cls.run_directory = make_run_directory()

    @classmethod
    def tearDownClass(cls):
        stop(cls.device)
        cls.run_directory.cleanup()


class TcpClientLineTest(TcpDeviceFixture, LineCases, unittest.TestCase):
    def cli(self, arguments, timeout=RUN_SECONDS):
        return run_cli(
            ["--connect", "127.0.0.1:%d" % self.device_port,
             "--run-directory", self.run_directory.name, *arguments],
            timeout,
        )


class TcpServerLineTest(TcpDeviceFixture, LineCases, unittest.TestCase):
    """The program listens; a socat bridge connects into it and on to the device, as a device
    that dials out to its master does. The device sends no registration: its rows name none."""

    extra_keys = ["device"]

    def cli(self, arguments, timeout=RUN_SECONDS):
        process = spawn(
            [CLI, "--listen", "127.0.0.1:0", "--run-directory", self.run_directory.name,
             *arguments],
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
        )
        bridge = None
        try:
            reader = LineReader(process.stderr)
            waiting = reader.wait_for("telvaro-cli: waiting", START_SECONDS)
            self.assertIsNotNone(waiting, "the program did not say where it listens")
            port = int(waiting.rsplit(":", 1)[1])
            bridge = spawn(
                ["socat", "TCP:127.0.0.1:%d" % port, "TCP:127.0.0.1:%d" % self.device_port]
            )
            out, err = process.communicate(timeout=timeout)
        finally:
            stop(process)
            if bridge:
                stop(bridge)
        return subprocess.CompletedProcess(
            process.args,
            process.returncode,
            out.decode("utf-8"),
            (reader.buffer + err).decode("utf-8"),
        )

    def test_no_device_in_time_and_a_taken_port_fail_with_status_3(self):
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            cases = [
                (["--listen", "127.0.0.1:0", "--accept-timeout", "1"], "no device connected"),
                (["--listen", "127.0.0.1:%d" % taken.getsockname()[1]], "cannot listen"),
            ]
            for arguments, reason in cases:
                with self.subTest(arguments=arguments):
                    result = run_cli([*arguments, "read", "1", "40001"])
                    self.assertEqual(result.returncode, 3, result.stderr)
                    self.assertIn(reason, result.stderr)
                    self.assertEqual(result.stdout, "")


class SerialLineTest(LineCases, unittest.TestCase):
    """A socat pty pair; the program opens its end as Com9, which setup.ini's [SerialPorts] maps
    to it, as the window resolves port numbers."""

    @classmethod
    def setUpClass(cls):
        cls.pty_directory = tempfile.TemporaryDirectory()
        cls.program_end = os.path.join(cls.pty_directory.name, "telvaro")
        device_end = os.path.join(cls.pty_directory.name, "device")
        cls.socat = spawn(
            ["socat", "pty,raw,echo=0,link=" + cls.program_end,
             "pty,raw,echo=0,link=" + device_end]
        )
        deadline = time.monotonic() + START_SECONDS
        while not (os.path.exists(cls.program_end) and os.path.exists(device_end)):
            if time.monotonic() > deadline or cls.socat.poll() is not None:
                stop(cls.socat)
                raise RuntimeError("socat did not make the pty pair")
            time.sleep(0.01)
        try:
            cls.device, _ = start_device("pty", device_end, ready="READY")
        except RuntimeError:
            stop(cls.socat)
            raise
        cls.run_directory = make_run_directory(
            "[SerialPorts]\r\nCom9=%s\r\n" % cls.program_end
        )

    @classmethod
    def tearDownClass(cls):
        stop(cls.device)
        stop(cls.socat)
        cls.pty_directory.cleanup()
        cls.run_directory.cleanup()

    def cli(self, arguments, timeout=RUN_SECONDS):
        return run_cli(
            ["--serial", "Com9", "--baud", "115200", "--run-directory", self.run_directory.name,
             *arguments],
            timeout,
        )

    def test_a_device_path_opens_without_setup_ini_and_a_missing_one_fails_with_status_3(self):
        empty = tempfile.TemporaryDirectory()
        self.addCleanup(empty.cleanup)
        result = run_cli(["--serial", self.program_end, "--run-directory", empty.name,
                          "--format", "jsonl", "read", "1", "40001"])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(json_rows(result)[0]["value"], "123")
        for port, reason in (("/nonexistent/tty", "/nonexistent/tty"), ("Com250", "Com250")):
            with self.subTest(port=port):
                result = run_cli(["--serial", port, "--run-directory", empty.name,
                                  "read", "1", "40001"])
                self.assertEqual(result.returncode, 3, result.stderr)
                self.assertIn(reason, result.stderr)
                self.assertEqual(result.stdout, "")


class OutputAndExitTest(TcpDeviceFixture, unittest.TestCase):
    """Formats, exit statuses and signals, on the TCP client line."""

    def connect(self):
        return ["--connect", "127.0.0.1:%d" % self.device_port]

    def test_each_format_reads_back_with_the_same_results(self):
        arguments = [*self.connect(), "--repeat", "2", "--interval", "0", "read", "1", "40006",
                     "int32-cdab"]
        results = {}
        for output in ("jsonl", "csv", "text"):
            result = run_cli(["--format", output, *arguments])
            self.assertEqual(result.returncode, 0, result.stderr)
            results[output] = result.stdout

        jsonl = [json.loads(line) for line in results["jsonl"].splitlines()]
        table = list(csv.reader(io.StringIO(results["csv"], newline="")))
        self.assertTrue(results["csv"].endswith("\r\n"), "RFC 4180 ends records with CR LF")
        self.assertEqual(table[0], READ_KEYS)
        text_lines = results["text"].splitlines()
        self.assertEqual(text_lines[0].split(), READ_KEYS)

        self.assertEqual(len(jsonl), 2)
        self.assertEqual(len(table), 3)
        self.assertEqual(len(text_lines), 3)
        for row in jsonl:
            self.assertEqual(list(row), READ_KEYS)
            self.assertRegex(row["time"], TIME_FORMAT)
            self.assertEqual(
                (row["station"], row["register"], row["type"], row["value"], row["ok"]),
                (1, "40006", "int32-cdab", "-123456", True),
            )
        expected = ["1", "40006", "int32-cdab", "-123456", "010300050002D40A",
                    "0103041DC0FFFE" + crc("0103041DC0FFFE"), "true"]
        for row in table[1:]:
            self.assertRegex(row[0], TIME_FORMAT)
            self.assertEqual(row[1:], expected)
        for line in text_lines[1:]:
            self.assertEqual(line.split()[1:], expected)
            # Aligned: every value starts where its column's name does.
            for key in READ_KEYS:
                start = text_lines[0].index(key)
                self.assertNotEqual(line[start], " ", key)
                self.assertEqual(line[start - 1:start], " " if start else "", key)

    def test_poll_passes_repeat_and_csv_quotes_what_needs_it(self):
        result = run_cli([*self.connect(), "--run-directory", self.run_directory.name,
                          "--format", "csv", "--timeout", "300", "--repeat", "2",
                          "--interval", "0", "poll"])
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn('"pump, ""east"""', result.stdout)
        rows = list(csv.DictReader(io.StringIO(result.stdout, newline="")))
        self.assertEqual(len(rows), 2 * len(EXPECTED_POLL))
        for row in rows:
            self.assertEqual((row["value"], row["ok"] == "true"), EXPECTED_POLL[row["script"]])

    def test_exit_status_says_whether_every_exchange_answered(self):
        cases = [
            (["read", "1", "40001"], 0),
            # Station 2 does not answer.
            (["--timeout", "200", "read", "2", "40001"], 1),
            (["--timeout", "200", "send", "020300000001"], 1),
            # A register the device does not have: an exception answer fails the length check.
            (["read", "1", "40100"], 1),
        ]
        for arguments, status in cases:
            with self.subTest(arguments=arguments):
                result = run_cli(["--format", "jsonl", *self.connect(), *arguments])
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertEqual(json_rows(result)[0]["ok"], status == 0)
        result = run_cli(["--format", "jsonl", *self.connect(), "--timeout", "200",
                          "read", "2", "40001"])
        self.assertEqual(json_rows(result)[0]["value"], FRAME_CHECK_ERROR)
        result = run_cli(["--format", "jsonl", *self.connect(), "read", "1", "40100"])
        self.assertEqual(json_rows(result)[0]["value"], "数据长度效验错误")

    def test_a_line_that_cannot_be_opened_gives_status_3(self):
        with socket.socket() as closed:
            closed.bind(("127.0.0.1", 0))
            port = closed.getsockname()[1]
            result = run_cli(["--connect", "127.0.0.1:%d" % port, "read", "1", "40001"])
        self.assertEqual(result.returncode, 3, result.stderr)
        self.assertIn("127.0.0.1:%d" % port, result.stderr)
        self.assertEqual(result.stdout, "")

    def test_usage_errors_give_status_2_and_one_line_before_any_line_is_opened(self):
        # The device port is open: a usage error found after connecting would show as a result.
        line = self.connect()
        cases = [
            ["--bogus", "crc", "01"],
            ["crc", "0103x"],
            ["crc", "010"],
            [*line, "send"],
            [*line, "send", "01 03"],
            [*line, "read", "1", "50001"],
            [*line, "read", "1", "40001", "int64"],
            [*line, "read", "256", "40001"],
            [*line, "write", "1", "30001", "5"],
            [*line, "write", "1", "40001", "65536"],
            [*line, "write", "1", "00001", "2"],
            [*line, "--format", "xml", "read", "1", "40001"],
            [*line, "--serial", "Com1", "read", "1", "40001"],
            [*line, "--no-crc", "read", "1", "40001"],
            ["--connect", "nowhere", "read", "1", "40001"],
            [*line, "frobnicate"],
            [*line, "crc", "0103"],
            [],
        ]
        for arguments in cases:
            with self.subTest(arguments=arguments):
                result = run_cli(arguments)
                self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
        empty = tempfile.TemporaryDirectory()
        self.addCleanup(empty.cleanup)
        result = run_cli([*line, "--run-directory", empty.name, "poll"])
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("no script files", result.stderr)

    def test_a_signal_ends_the_run_after_the_exchange_under_way(self):
        cases = [
            # signal, interval, station, exit status: back to back; in a long interval wait,
            # which must not be sat out; during an exchange that ends without an answer.
            (signal.SIGINT, "0", "1", 0),
            (signal.SIGTERM, "60000", "1", 0),
            (signal.SIGINT, "0", "2", 1),
        ]
        for signal_number, interval, station, status in cases:
            with self.subTest(signal=signal_number.name, interval=interval, station=station):
                log = tempfile.NamedTemporaryFile(suffix=".log", delete=False)
                log.close()
                self.addCleanup(os.unlink, log.name)
                process = spawn(
                    [CLI, *self.connect(), "--format", "jsonl", "--repeat", "0",
                     "--interval", interval, "--timeout", "500", "--log", log.name,
                     "read", station, "40001"],
                    stdout=subprocess.PIPE,
                    stderr=subprocess.PIPE,
                )
                try:
                    reader = LineReader(process.stdout)
                    self.assertIsNotNone(reader.wait_for("{", START_SECONDS), "no first result")
                    process.send_signal(signal_number)
                    signalled = time.monotonic()
                    out, err = process.communicate(timeout=RUN_SECONDS)
                    ended = time.monotonic() - signalled
                finally:
                    stop(process)
                self.assertEqual(process.returncode, status, err)
                # At most the exchange under way (500 ms) and a loaded machine's start-up slack;
                # the 60 s interval is not sat out.
                self.assertLess(ended, SIGNAL_SECONDS)
                lines = (reader.buffer + out).decode("utf-8").splitlines()
                rows = [json.loads(line) for line in lines]
                if interval != "0":
                    self.assertEqual(len(rows), 0, "the interval wait ended at once")
                for row in rows:
                    self.assertEqual(row["ok"], station == "1")
                # Every exchange begun was logged to its end: a sent record and its outcome.
                with open(log.name, encoding="utf-8", newline="") as file:
                    records = file.read().split("\r\n")[:-1]
                sent = [r for r in records if r.startswith(">>>")]
                self.assertEqual(len(sent), len(rows) + 1, records[-4:])
                self.assertEqual(len(records), 2 * len(sent))
                self.assertRegex(
                    sent[0],
                    r"^>>>0\d 03 00 00 00 01 [0-9A-F]{2} [0-9A-F]{2}\|时间:\d{4}-\d\d-\d\d "
                    r"\d\d:\d\d:\d\d\|类型:TCP客户端\|数据长度:8字节$",
                )


    def test_a_signal_ends_a_polling_pass_after_the_exchange_under_way(self):
        # Four scripts whose device never answers: a pass takes four timeouts of a second.
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        scripts = os.path.join(directory.name, "script")
        os.mkdir(scripts)
        for name in ("a", "b", "c", "d"):
            write_script(scripts, name, "6", "0", "40001", "0", "")
        process = spawn(
            [CLI, *self.connect(), "--run-directory", directory.name, "--format", "jsonl",
             "--timeout", "1000", "poll"],
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
        )
        try:
            reader = LineReader(process.stdout)
            first = reader.wait_for("{", START_SECONDS)
            self.assertIsNotNone(first, "no first result")
            process.send_signal(signal.SIGINT)
            signalled = time.monotonic()
            out, err = process.communicate(timeout=RUN_SECONDS)
            ended = time.monotonic() - signalled
        finally:
            stop(process)
        self.assertEqual(process.returncode, 1, err)
        rest = (reader.buffer + out).decode("utf-8").splitlines()
        rows = [json.loads(line) for line in [first, *rest]]
        # The first row, and at most the one whose exchange was under way at the signal.
        self.assertIn(len(rows), (1, 2), rows)
        self.assertEqual([row["script"] for row in rows if row["ok"]], [])
        self.assertLess(ended, SIGNAL_SECONDS)


def has_ipv6_loopback():
    try:
        with socket.socket(socket.AF_INET6) as probe:
            probe.bind(("::1", 0))
        return True
    except OSError:
        return False


class RunningCli:
    """The program running on, its rows and its error output read line by line as they come."""

    def __init__(self, arguments):
        self.process = spawn([CLI, *arguments], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.out = LineReader(self.process.stdout)
        self.err = LineReader(self.process.stderr)
        self.rows = []

    def next_row(self, seconds=START_SECONDS):
        line = self.out.wait_for("", seconds)
        if line is not None:
            self.rows.append(line)
        return line

    def row_where(self, test, seconds=START_SECONDS):
        """The next row `test` holds for; the rows before it are kept in `rows` too."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            line = self.next_row(deadline - time.monotonic())
            if line is None:
                return None
            if test(line):
                return line
        return None

    def said(self, prefix, seconds=START_SECONDS):
        return self.err.wait_for("telvaro-cli: " + prefix, seconds)

    def end(self, seconds):
        """Waits for the program to end by itself; the exit status, or None if it ran on."""
        try:
            self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            return None
        while self.next_row(1) is not None:
            pass
        return self.process.returncode

    def stop(self):
        stop(self.process)


class LostLineTest(unittest.TestCase):
    """The device goes during a run: over the TCP client line (the device killed), the TCP server
    line (the device behind the socat bridge killed) and a pty whose socat is killed. Without
    --reconnect the reason comes at once and the run ends with status 3; with it the line comes
    back once the device does, and the rows between say why they failed."""

    def setUp(self):
        self.run_directory = make_run_directory()
        self.addCleanup(self.run_directory.cleanup)

    def start(self, *arguments, ready):
        process, line = start_device(*arguments, ready=ready)
        self.addCleanup(stop, process)
        return process, line

    def run_cli_on(self, line, *more):
        running = RunningCli([*line, "--run-directory", self.run_directory.name, "--timeout",
                              "500", "--repeat", "0", "--interval", "200", *more,
                              "read", "1", "40001"])
        self.addCleanup(running.stop)
        return running

    def assert_ends_with_status_3(self, running, reason, keys=READ_KEYS):
        """Once the reason is told, the end soon after; every row before it was answered, and
        only the last may be the failed exchange's, with the reason."""
        self.assertEqual(running.end(SIGNAL_SECONDS), 3)
        rows = [json.loads(line) for line in running.rows]
        self.assertTrue(rows[0]["ok"], rows[0])
        for row in rows[:-1]:
            self.assertEqual((list(row), row["ok"]), (keys, True))
        if not rows[-1]["ok"]:
            self.assertEqual((list(rows[-1]), rows[-1]["error"]), (keys + ["error"], reason))

    def assert_a_failed_row_says(self, running, reason, csv_rows=False):
        def failed(line):
            return (line.split(",")[7] if csv_rows else str(json.loads(line)["ok"])).lower() == "false"

        row = running.row_where(failed)
        self.assertIsNotNone(row, "no failed row while the line was down")
        if csv_rows:
            self.assertEqual(next(csv.reader([row]))[8], reason)
        else:
            self.assertEqual(json.loads(row)["error"], reason)

    def assert_goes_on_once_back(self, running, said, csv_rows=False):
        self.assertIsNotNone(running.said(said), "the program did not say the line is back")
        answered = running.row_where(
            lambda line: ("," if csv_rows else '"') + "010302007BF867" in line)
        self.assertIsNotNone(answered, "no answer once the line was back")
        running.process.send_signal(signal.SIGTERM)
        self.assertEqual(running.end(SIGNAL_SECONDS), 1, "the failed rows count as failures")

    def test_tcp_client(self):
        port = free_port()
        line = ["--connect", "127.0.0.1:%d" % port]
        reason = "TCP连接已断开: 127.0.0.1:%d (对方已关闭连接)" % port
        for reconnect in (False, True):
            with self.subTest(reconnect=reconnect):
                device, _ = self.start("tcp", "rtu", "127.0.0.1", str(port), ready="PORT ")
                # csv with --reconnect: the header names the error column.
                more = ["--reconnect", "--format", "csv"] if reconnect else ["--format", "jsonl"]
                running = self.run_cli_on(line, *more)
                if reconnect:
                    self.assertEqual(running.next_row(), ",".join(READ_KEYS + ["error"]))
                first = running.next_row()
                self.assertIsNotNone(first, "no first result")
                self.assertTrue(first.endswith(",true,") if reconnect else '"ok":true' in first)
                stop(device)
                self.assertIsNotNone(running.said(reason, SIGNAL_SECONDS), "no reason told")
                if not reconnect:
                    self.assert_ends_with_status_3(running, reason)
                    continue
                self.assertIsNotNone(running.said("connecting to 127.0.0.1:%d again" % port))
                self.assert_a_failed_row_says(running, reason, csv_rows=True)
                self.start("tcp", "rtu", "127.0.0.1", str(port), ready="PORT ")
                self.assert_goes_on_once_back(
                    running, "connected to 127.0.0.1:%d again" % port, csv_rows=True)

    def test_tcp_server(self):
        for reconnect in (False, True):
            with self.subTest(reconnect=reconnect):
                device, ready = self.start("tcp", ready="PORT ")
                more = ["--reconnect"] if reconnect else []
                running = self.run_cli_on(["--listen", "127.0.0.1:0"], "--format", "jsonl", *more)
                waiting = running.said("waiting up to")
                self.assertIsNotNone(waiting, "the program did not say where it listens")
                listening = int(waiting.rsplit(":", 1)[1])
                bridge = spawn(["socat", "TCP:127.0.0.1:%d" % listening,
                                "TCP:127.0.0.1:%s" % ready.split()[1]])
                self.addCleanup(stop, bridge)
                self.assertIsNotNone(running.row_where(lambda line: '"ok":true' in line))
                # The bridge ends when the device's side closes, and closes ours.
                stop(device)
                reason = "TCP连接已断开: 127.0.0.1:"
                said = running.said(reason, SIGNAL_SECONDS)
                self.assertIsNotNone(said, "the reason was not told")
                self.assertRegex(said, r"127\.0\.0\.1:\d+ \(对方已关闭连接\)$")
                reason = said[len("telvaro-cli: "):]
                if not reconnect:
                    self.assert_ends_with_status_3(running, reason, READ_KEYS + ["device"])
                    continue
                self.assertIsNotNone(running.said("waiting for the device to connect again"))
                self.assert_a_failed_row_says(running, reason)
                _, ready = self.start("tcp", ready="PORT ")
                again = spawn(["socat", "TCP:127.0.0.1:%d" % listening,
                               "TCP:127.0.0.1:%s" % ready.split()[1]])
                self.addCleanup(stop, again)
                self.assert_goes_on_once_back(running, "device connected from 127.0.0.1:")

    def test_serial_pty_whose_socat_is_restarted(self):
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        program_end = os.path.join(directory.name, "telvaro")
        device_end = os.path.join(directory.name, "device")

        def pty_pair():
            socat = spawn(["socat", "pty,raw,echo=0,link=" + program_end,
                           "pty,raw,echo=0,link=" + device_end])
            self.addCleanup(stop, socat)
            deadline = time.monotonic() + START_SECONDS
            while not (os.path.exists(program_end) and os.path.exists(device_end)):
                self.assertLess(time.monotonic(), deadline, "socat did not make the pty pair")
                time.sleep(0.01)
            device, _ = self.start("pty", device_end, ready="READY")
            return socat, device

        reason = "串口已关闭: %s (设备已不存在)" % program_end
        for reconnect in (False, True):
            with self.subTest(reconnect=reconnect):
                socat, device = pty_pair()
                more = ["--reconnect"] if reconnect else []
                running = self.run_cli_on(["--serial", program_end, "--baud", "115200"],
                                          "--format", "jsonl", *more)
                self.assertIsNotNone(running.row_where(lambda line: '"ok":true' in line))
                stop(socat)
                stop(device)
                self.assertIsNotNone(running.said(reason, SIGNAL_SECONDS), "no reason told")
                if not reconnect:
                    self.assert_ends_with_status_3(running, reason)
                    continue
                self.assertIsNotNone(running.said("opening the serial line again"))
                self.assert_a_failed_row_says(running, reason)
                pty_pair()
                self.assert_goes_on_once_back(running, "serial line open again")

    def test_an_ipv6_address_connects(self):
        if not has_ipv6_loopback():
            self.skipTest("this machine cannot listen on the IPv6 loopback ::1")
        _, ready = self.start("tcp", "rtu", "::1", ready="PORT ")
        result = run_cli(["--connect", "[::1]:%s" % ready.split()[1], "--format", "jsonl",
                          "read", "1", "40001"])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(json_rows(result)[0]["value"], "123")


class FramingsTest(unittest.TestCase):
    """Modbus TCP and ASCII against pymodbus with its socket and ASCII framers."""

    @classmethod
    def setUpClass(cls):
        cls.devices = {}
        for framer in ("socket", "ascii"):
            process, line = start_device("tcp", framer, ready="PORT ")
            cls.devices[framer] = (process, int(line.split()[1]))

    @classmethod
    def tearDownClass(cls):
        for process, _ in cls.devices.values():
            stop(process)

    def cli(self, framer, arguments):
        framing = "tcp" if framer == "socket" else "ascii"
        port = self.devices[framer][1]
        result = run_cli(["--connect", "127.0.0.1:%d" % port, "--framing", framing,
                          "--format", "jsonl", *arguments])
        self.assertEqual(result.returncode, 0, result.stderr)
        return json_rows(result)

    def test_send_prints_the_frames_as_they_went_over_the_wire(self):
        [row] = self.cli("socket", ["send", "010300000001"])
        self.assertEqual((row["frame"], row["answer"], row["ok"]),
                         ("000100000006010300000001", "000100000005010302007B", True))
        [row] = self.cli("ascii", ["send", "010300000001"])
        self.assertEqual((row["frame"], row["answer"], row["ok"]),
                         (":010300000001FB", ":010302007B7F", True))

    def test_a_block_read_gives_a_row_per_value_with_its_register(self):
        for framer in ("socket", "ascii"):
            with self.subTest(framer=framer):
                rows = self.cli(framer, ["read", "1", "40001", "--count", "3"])
                self.assertEqual([(r["register"], r["value"], r["ok"]) for r in rows],
                                 [("40001", "123", True), ("40002", "2", True),
                                  ("40003", "3", True)])
                self.assertEqual(len({r["answer"] for r in rows}), 1)
                rows = self.cli(framer, ["read", "1", "40004", "float-abcd", "--count", "2"])
                self.assertEqual([(r["register"], r["value"]) for r in rows],
                                 [("40004", "12.3"), ("40006", "5.10867e-021")])
                rows = self.cli(framer, ["read", "1", "00001", "--count", "10"])
                self.assertEqual("".join(r["value"] for r in rows), "1010000010")

    def test_writes_reach_the_device_in_both_framings(self):
        for framer, value in (("socket", "77"), ("ascii", "78")):
            with self.subTest(framer=framer):
                [row] = self.cli(framer, ["write", "1", "40003", value])
                self.assertTrue(row["ok"], row)
                [row] = self.cli(framer, ["read", "1", "40003"])
                self.assertEqual(row["value"], value)


class ScanTest(unittest.TestCase):
    """scan over TCP to pymodbus answering as stations 3 and 200, and over a pty to pymodbus
    answering as station 1."""

    def rows(self, result):
        return [json.loads(line) for line in result.stdout.splitlines()]

    def test_tcp_finds_the_stations_that_answer_and_nothing_else(self):
        device, line = start_device("tcp", "3,200", ready="PORT ")
        try:
            line_option = ["--connect", "127.0.0.1:%s" % line.split()[1], "--format", "jsonl"]
            result = run_cli(line_option + ["scan", "--stations", "1-10", "--margin", "100"])
            self.assertEqual(result.returncode, 0, result.stderr)
            rows = self.rows(result)
            self.assertEqual([list(row) for row in rows], [SCAN_KEYS])
            self.assertEqual(
                [(r["baud"], r["parity"], r["station"], r["answer"], r["exception"])
                 for r in rows],
                [("", "", 3, "030302007B" + crc("030302007B"), "")])
            self.assertRegex(rows[0]["time"], TIME_FORMAT)
            self.assertIn("after 10 requests in", result.stderr)
            self.assertIn(": 1 found", result.stderr)

            # An exception answer proves a device too; none at all is status 1.
            result = run_cli(line_option + ["scan", "--stations", "200-200", "--register", "30099"])
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual([(r["station"], r["exception"]) for r in self.rows(result)],
                             [(200, "02")])
            result = run_cli(line_option + ["scan", "--stations", "4-6", "--log", "-"])
            self.assertEqual(result.returncode, 1, result.stderr)
            self.assertEqual(result.stdout, "")
            self.assertEqual(result.stderr.count(">>>"), 3)
            self.assertIn(": 0 found", result.stderr)
        finally:
            stop(device)

    def test_serial_settings_are_tried_in_the_order_given(self):
        with tempfile.TemporaryDirectory() as folder:
            program_end = os.path.join(folder, "telvaro")
            device_end = os.path.join(folder, "device")
            socat = subprocess.Popen(
                ["socat", "pty,raw,echo=0,link=" + program_end, "pty,raw,echo=0,link=" + device_end]
            )
            device = None
            try:
                deadline = time.monotonic() + START_SECONDS
                while not (os.path.exists(program_end) and os.path.exists(device_end)):
                    self.assertLess(time.monotonic(), deadline, "socat did not make the pty pair")
                    time.sleep(0.01)
                device, _ = start_device("pty", device_end, ready="READY")
                result = run_cli(["--serial", program_end, "--format", "csv", "scan", "--bauds",
                                  "19200,9600", "--parities", "none", "--stations", "1-2"])
                self.assertEqual(result.returncode, 0, result.stderr)
                rows = list(csv.reader(io.StringIO(result.stdout)))
                self.assertEqual(rows[0], SCAN_KEYS)
                self.assertEqual([row[1:] for row in rows[1:]],
                                 [["19200", "none", "1", "010302007BF867", ""],
                                  ["9600", "none", "1", "010302007BF867", ""]])
                self.assertIn("after 4 requests at 2 settings", result.stderr)
            finally:
                if device:
                    stop(device)
                stop(socat)


class Fleet:
    """The fleet simulator: devices that dial in to the program's port, register and send
    heartbeats, each answering with values of its own ((number * 100 + address) for registers)."""

    def __init__(self, port, *arguments):
        self.process = spawn(
            [PYTHON, os.path.join(FIXTURES, "fleet_devices.py"), "--port", str(port), *arguments],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL,
        )
        self.out = LineReader(self.process.stdout)

    def command(self, text):
        """Gives the simulator a command; its acknowledgement, or None when none came in time."""
        self.process.stdin.write((text + "\n").encode())
        self.process.stdin.flush()
        return self.out.wait_for("ok " + text, START_SECONDS)

    def stop(self):
        try:
            self.process.stdin.close()
        except BrokenPipeError:
            pass
        stop(self.process)


def row_time(row):
    return datetime.datetime.fromisoformat(row["time"]).timestamp()


class FleetTest(unittest.TestCase):
    """Many devices on the server line at once: the program reads the right value from the right
    device by its registration ID, lists their events, polls each script on its device, and
    follows a device that dials again."""

    def listen(self, *arguments, said="waiting up to"):
        running = RunningCli(["--listen", "127.0.0.1:0", *arguments])
        self.addCleanup(running.stop)
        line = running.said(said)
        self.assertIsNotNone(line, "the program did not say where it listens")
        return running, int(line.rsplit(":", 1)[1])

    def fleet(self, port, *arguments):
        fleet = Fleet(port, *arguments)
        self.addCleanup(fleet.stop)
        return fleet

    def test_read_reaches_the_device_named_by_its_id(self):
        heartbeats = ["--heartbeat", "FE", "--heartbeat-interval", "0.2"]
        cases = [
            # fleet arguments, --device, register, the value only that device gives
            (["--count", "5", *heartbeats, "--fault", "hb-before:3"], "DTU0003", "40002", "301"),
            (["--count", "5", *heartbeats, "--fault", "hb-after", "--fault",
              "split-registration:4"], "DTU0004", "40011", "410"),
            # Not printable: the ID is its hex digits. (1001 * 100) & 0xFFFF = 34564.
            (["--count", "3", "--first", "1000", "--id-hex"], "8601000003E9", "40001", "34564"),
        ]
        for fleet_arguments, device, register, value in cases:
            with self.subTest(device=device, fleet=fleet_arguments):
                running, port = self.listen("--heartbeat", "FE", "--device", device, "--format",
                                            "jsonl", "read", "1", register)
                self.fleet(port, *fleet_arguments)
                self.assertEqual(running.end(START_SECONDS), 0, running.process.args)
                [row] = [json.loads(line) for line in running.rows]
                self.assertEqual(list(row), READ_KEYS + ["device"])
                self.assertEqual((row["value"], row["ok"], row["device"]), (value, True, device))
                # The answer is the device's alone: no heartbeat bytes around it.
                self.assertEqual(row["answer"][-4:], crc(row["answer"][:-4]))
                self.assertEqual(len(row["answer"]), 14, row["answer"])

    def test_devices_lists_each_event_in_every_format(self):
        for output in ("csv", "jsonl", "text"):
            with self.subTest(format=output):
                running, port = self.listen("--heartbeat", "FE", "--format", output, "devices",
                                            "3", said="listing")
                self.fleet(port, "--count", "2", "--heartbeat", "FE", "--heartbeat-interval",
                           "0.3")
                self.assertEqual(running.end(START_SECONDS), 0)
                if output == "text":
                    self.assertEqual(running.rows[0].split(), DEVICE_EVENT_KEYS)
                    self.assertTrue(any("registered" in line and "DTU0002" in line
                                        for line in running.rows[1:]), running.rows)
                    continue
                if output == "csv":
                    rows = list(csv.DictReader(running.rows))
                    self.assertEqual(running.rows[0].split(","), DEVICE_EVENT_KEYS)
                else:
                    rows = [json.loads(line) for line in running.rows]
                    self.assertEqual({tuple(row) for row in rows}, {tuple(DEVICE_EVENT_KEYS)})
                for row in rows:
                    self.assertRegex(row["time"], TIME_FORMAT)
                    self.assertEqual(row["address"], "127.0.0.1")
                    self.assertGreater(int(row["port"]), 0)
                for device in ("DTU0001", "DTU0002"):
                    [registered] = [row for row in rows
                                    if row["event"] == "registered" and row["device"] == device]
                    connection = registered["connection"]
                    events = [row["event"] for row in rows if row["connection"] == connection]
                    self.assertEqual(events[:2], ["connected", "registered"], rows)
                    # Three seconds of a heartbeat every 0.3 s, whatever the machine's load.
                    self.assertGreaterEqual(events.count("heartbeat"), 2, rows)
                    self.assertEqual(set(events[2:]), {"heartbeat"}, rows)

        running, port = self.listen("--format", "jsonl", "devices", said="listing")
        self.fleet(port, "--count", "1")
        self.assertIsNotNone(running.row_where(lambda line: '"registered"' in line))
        running.process.send_signal(signal.SIGINT)
        self.assertEqual(running.end(SIGNAL_SECONDS), 0, "devices ends by a signal with status 0")

    def test_poll_sends_each_script_to_its_device(self):
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        scripts = os.path.join(directory.name, "script")
        os.mkdir(scripts)
        # script: device, register, the value that device gives, the device its row names
        expected = {
            "二号": ("DTU0002", "40001", "200"),
            "four": ("DTU0004", "40003", "402"),
            # Names no device: goes where --device aims.
            "any": (None, "40002", "401"),
            "absent": ("DTU0009", "40001", DEVICE_NOT_CONNECTED),
        }
        for name, (device, register, _) in expected.items():
            write_script(scripts, name, "0", "0", register, "0", "", device)
        running, port = self.listen("--device", "DTU0004", "--heartbeat", "FE", "--run-directory",
                                    directory.name, "--format", "jsonl", "--timeout", "1000",
                                    "--repeat", "0", "--interval", "300", "poll")
        self.fleet(port, "--count", "5", "--heartbeat", "FE", "--heartbeat-interval", "0.2",
                   "--fault", "hb-after:2")
        answered = set()
        deadline = time.monotonic() + START_SECONDS
        while answered != {"二号", "four", "any"} and time.monotonic() < deadline:
            line = running.next_row(deadline - time.monotonic())
            if line is None:
                break
            row = json.loads(line)
            device, _, value = expected[row["script"]]
            self.assertEqual(row["device"], device or "DTU0004", row)
            if row["script"] == "absent":
                self.assertEqual((row["value"], row["ok"], row["answer"]),
                                 (DEVICE_NOT_CONNECTED, False, ""), row)
                continue
            # Before a device has registered its script is not sent; never another's value.
            if row["ok"]:
                self.assertEqual(row["value"], value, row)
                answered.add(row["script"])
            else:
                self.assertEqual(row["value"], DEVICE_NOT_CONNECTED, row)
        self.assertEqual(answered, {"二号", "four", "any"}, running.rows)
        running.process.send_signal(signal.SIGTERM)
        self.assertEqual(running.end(SIGNAL_SECONDS), 1, "the absent device's rows fail")

    def test_a_device_that_does_not_come_gives_status_3(self):
        running, port = self.listen("--device", "DTU0099", "--accept-timeout", "2", "read", "1",
                                    "40001")
        self.fleet(port, "--count", "2")
        self.assertEqual(running.end(START_SECONDS), 3)
        self.assertIsNotNone(running.said("device DTU0099 did not register on 127.0.0.1:%d within 2 s"
                                          % port))
        self.assertEqual(running.rows, [])

    def test_a_device_that_dials_again_is_served_on_its_new_link(self):
        running, port = self.listen("--device", "DTU0002", "--heartbeat", "FE", "--format", "jsonl",
                                    "--timeout", "500", "--repeat", "0", "--interval", "200",
                                    "read", "1", "40001")
        fleet = self.fleet(port, "--count", "3", "--heartbeat", "FE", "--heartbeat-interval", "0.5")
        self.assertIsNotNone(running.row_where(lambda line: json.loads(line)["ok"]), "no answer")
        # The old link stays open and silent, as a dead one the line has not noticed.
        self.assertIsNotNone(fleet.command("redial 2"), "the simulator did not dial again")
        redialled = time.time()
        self.assertIsNotNone(running.said("device DTU0002 replaced"), "the re-dial was not told")
        # The request under way at the re-dial may be lost with the old link; from a second on,
        # every one is answered on the new one.
        later = []
        deadline = time.monotonic() + START_SECONDS
        while len(later) < 3 and time.monotonic() < deadline:
            line = running.next_row(deadline - time.monotonic())
            self.assertIsNotNone(line, "the run ended at the re-dial")
            row = json.loads(line)
            if row_time(row) > redialled + 1:
                later.append(row)
        self.assertEqual([(row["value"], row["ok"], row["device"]) for row in later],
                         [("200", True, "DTU0002")] * 3)
        running.process.send_signal(signal.SIGTERM)
        self.assertIn(running.end(SIGNAL_SECONDS), (0, 1))


class OfflineCommandsTest(unittest.TestCase):
    def test_crc_and_convert_print_what_the_window_shows(self):
        cases = [
            (["crc", "010300000001"], "840A"),
            (["crc", "0106000affff"], "A878"),
            (["convert", "float-abcd", "12.3"], "4144CCCD"),
            (["convert", "int32-cdab", "-123456"], "1DC0FFFE"),
            (["convert", "uint16", "65536"], "0"),
            (["convert", "1", "-1"], "FFFF"),
            (["convert", "int32-cdab", "--from-hex", "1DC0FFFE"], "-123456"),
            (["convert", "float-cdab", "--from-hex", "CCCD4144"], "12.3"),
            (["convert", "--from-hex", "4144", "float-cdab"], "0"),
        ]
        for arguments, printed in cases:
            with self.subTest(arguments=arguments):
                result = run_cli(arguments)
                self.assertEqual((result.returncode, result.stdout), (0, printed + "\n"),
                                 result.stderr)

    def test_help_shows_the_interface_and_version_the_version(self):
        result = run_cli(["--help"])
        self.assertEqual(result.returncode, 0)
        for line in (
            "telvaro-cli [LINE] [OPTIONS] send HEX",
            "telvaro-cli [LINE] [OPTIONS] read STATION REGISTER [TYPE]",
            "telvaro-cli [LINE] [OPTIONS] write STATION REGISTER VALUE [TYPE]",
            "telvaro-cli [LINE] [OPTIONS] poll",
            "telvaro-cli crc HEX",
            "telvaro-cli convert TYPE VALUE",
            "telvaro-cli convert TYPE --from-hex HEX",
            "--accept-timeout SECONDS",
            "telvaro-cli --listen [ADDR:]PORT [OPTIONS] devices [SECONDS]",
            "--device ID",
            "--registration MODE",
            "Examples:",
        ):
            self.assertIn(line, result.stdout)
        result = run_cli(["--version"])
        self.assertEqual(result.returncode, 0)
        self.assertRegex(result.stdout, r"^telvaro-cli \d+\.\d+")


if __name__ == "__main__":
    if not CLI or not FIXTURES:
        sys.exit("TELVARO_CLI and TELVARO_FIXTURES must name the program and the fixtures")
    unittest.main()
