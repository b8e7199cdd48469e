// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <optional>

namespace telvaro {

// A helper process a test starts (a device, a pty pair, a bridge). It is stopped when the object
// goes: asked to terminate, then killed if it has not ended within a second.
class PeerProcess {
public:
  PeerProcess(const QString &program, const QStringList &arguments);
  ~PeerProcess();
  PeerProcess(const PeerProcess &) = delete;
  PeerProcess &operator=(const PeerProcess &) = delete;

  bool started() const { return started_; }
  bool running() const { return process_.state() != QProcess::NotRunning; }
  // The rest of the first output line that starts with `prefix`, waiting up to `milliseconds`.
  // That line and those before it are used up.
  std::optional<QString> waitForLine(const QString &prefix, int milliseconds);
  // The same, serving events meanwhile: for a peer that needs this process's lines to answer it
  // (a fleet that dials into a server line of the test) before it reports.
  std::optional<QString> waitForLineServingEvents(const QString &prefix, int milliseconds);
  // One line on the process's input.
  void writeLine(const QString &line);
  // Waits, serving events, until the process has ended. False when it still runs after
  // `milliseconds`.
  bool waitForExit(int milliseconds);
  void stop();
  // What the process wrote to its error output, for failure messages.
  QString errorOutput();

private:
  // The rest of the first whole line read so far that starts with `prefix`; it and the lines
  // before it are used up.
  std::optional<QString> takeLine(const QString &prefix);

  QProcess process_;
  bool started_ = false;
  QByteArray output_;
};

// /usr/bin/python3, which has the system's pymodbus.
QString SystemPython();
// A file of tests/fixtures.
QString FixturePath(const char *name);

// A device process that listens on TCP and reports its port.
struct TcpDevice {
  std::unique_ptr<PeerProcess> process;
  uint16_t port = 0;
};
// pymodbus with one of its framers ("rtu", "socket" for Modbus TCP, "ascii") on a TCP port of
// `host` (127.0.0.1 or ::1), answering as the stations listed (comma separated), or the scripted
// fault device.
std::optional<TcpDevice> StartModbusTcpDevice(const char *framer = "rtu",
                                              const QString &stations = QStringLiteral("1"),
                                              const char *host = "127.0.0.1");
std::optional<TcpDevice> StartFaultTcpDevice();

// Two pseudo terminals joined by socat: what is written to one end is read at the other.
class PtyPair {
public:
  PtyPair();
  bool ready() const { return ready_; }
  QString programEnd() const { return dir_.filePath("telvaro"); }
  QString deviceEnd() const { return dir_.filePath("device"); }

private:
  QTemporaryDir dir_;
  std::unique_ptr<PeerProcess> socat_;
  bool ready_ = false;
};

// A device process on the device end of a pty pair: pymodbus or the fault device.
std::unique_ptr<PeerProcess> StartModbusPtyDevice(const PtyPair &pair, const char *framer = "rtu",
                                                  const QString &stations = QStringLiteral("1"));
// libmodbus's own Modbus TCP server (tests/fixtures/libmodbus_tcp_device.cpp) with the registers
// of the pymodbus device, on a port the system picks.
std::optional<TcpDevice> StartLibmodbusTcpDevice();
std::unique_ptr<PeerProcess> StartFaultPtyDevice(const PtyPair &pair);

// A socat bridge that connects to `first` on `firstHost` (127.0.0.1 or ::1) and then to `second`
// on 127.0.0.1, and relays between them.
std::unique_ptr<PeerProcess> StartTcpBridge(uint16_t first, uint16_t second,
                                            const char *firstHost = "127.0.0.1");

// Simulated devices that dial in (tests/fixtures/fleet_devices.py), each registering, beating and
// answering with values of its own; its options are given as the fixture takes them.
class Fleet {
public:
  explicit Fleet(std::unique_ptr<PeerProcess> process) : process_(std::move(process)) {}
  PeerProcess &process() { return *process_; }
  // Sends a command ("redial 3", "close 3", "silent 3") and waits, serving events, until the
  // fleet has carried it out. False when it reports nothing within `milliseconds`.
  bool command(const QString &command, int milliseconds = 5000);

private:
  std::unique_ptr<PeerProcess> process_;
};
// Starts a fleet that dials 127.0.0.1:`port` with `options` ("--count", "20", "--heartbeat",
// "FE", ...) and waits, serving events so a server line of the caller can take the connections,
// until every device has connected and registered. None when that does not happen in
// `milliseconds`.
std::optional<Fleet> StartFleet(uint16_t port, const QStringList &options = {},
                                int milliseconds = 15000);

// Whether this machine can listen on ::1; a test that needs it says why it skips without.
bool HasIpv6Loopback();

// A TCP port on 127.0.0.1 on which nothing listens at the moment of the call.
uint16_t ClosedTcpPort();

// The keep-alive settings of a connected TCP socket of this process.
struct KeepAliveSettings {
  bool on = false;
  int idleSeconds = 0;
  int intervalSeconds = 0;
  int probes = 0;
  int userTimeoutMilliseconds = 0;
};
// Those of the connection whose local or remote port is `port`; none when there is no such
// connection. Found among the process's open descriptors, so a line need not show its socket.
std::optional<KeepAliveSettings> KeepAliveOfConnection(uint16_t port);

} // namespace telvaro
