// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/peers.h"

#include "lines/pause.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTcpServer>

#include <QDir>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace telvaro {

namespace {

// Starts the processes the tests talk to, follows their reports, and offers a few socket probes. A
// device starter launches its peer and waits for a line on standard output that gives its port or
// says it is ready; if none comes, the result is empty and dropping the PeerProcess ends the
// child. Both wait functions read through takeLine and share its buffer. They differ in how they
// wait: one blocks on the process, the other keeps serving messages for lines that live in the
// test itself.
constexpr int kStartMilliseconds = 15000;
constexpr int kStopMilliseconds = 1000;

std::optional<TcpDevice> startTcpDevice(const char *fixture, const QStringList &arguments = {}) {
  auto process = std::make_unique<PeerProcess>(
      SystemPython(), QStringList{FixturePath(fixture), "tcp"} + arguments);
  const std::optional<QString> port = process->waitForLine("PORT ", kStartMilliseconds);
  if (!port)
    return std::nullopt;
  return TcpDevice{std::move(process), static_cast<uint16_t>(port->toUInt())};
}

// The pair must outlive the returned device, because it owns the socat process that joins the two
// ends.
std::unique_ptr<PeerProcess> startPtyDevice(const char *fixture, const PtyPair &pair,
                                            const QStringList &arguments = {}) {
  auto process = std::make_unique<PeerProcess>(
      SystemPython(), QStringList{FixturePath(fixture), "pty", pair.deviceEnd()} + arguments);
  if (!process->waitForLine("READY", kStartMilliseconds))
    return nullptr;
  return process;
}

} // namespace

PeerProcess::PeerProcess(const QString &program, const QStringList &arguments) {
  // A test that aborts (a failed assertion under the sanitizers, a crash) runs no destructor: the
  // system ends the process with it instead.
  process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
  // The modifier runs in the child before the program is executed, so it must be set before this
  // call. Linux ties the signal to the thread that started the child, so that thread must live as
  // long as the peer is needed.
  process_.start(program, arguments);
  started_ = process_.waitForStarted(kStartMilliseconds);
}

PeerProcess::~PeerProcess() { stop(); }

// Asks first, then kills, waiting up to a second each time. A process that has ended is left
// alone, so the destructor may follow an explicit stop.
void PeerProcess::stop() {
  if (process_.state() == QProcess::NotRunning)
    return;
  process_.terminate();
  if (!process_.waitForFinished(kStopMilliseconds)) {
    process_.kill();
    process_.waitForFinished(kStopMilliseconds);
  }
}

// With the prefix "PORT " and the buffer "A\nPORT 5020\nre" this returns "5020" and leaves "re"
// for later. When nothing matches, the lines read so far stay in the buffer, so a wait for another
// prefix can still find them.
std::optional<QString> PeerProcess::takeLine(const QString &prefix) {
  output_ += process_.readAllStandardOutput();
  // Only whole lines: the last piece may still be growing. A line found is taken, with the lines
  // before it, so the next wait finds the next report.
  qsizetype start = 0;
  for (qsizetype end; (end = output_.indexOf('\n', start)) >= 0; start = end + 1) {
    const QString text = QString::fromUtf8(output_.mid(start, end - start)).trimmed();
    // The line has lost its outer spaces, so the prefix must lose them too; otherwise a report of
    // just "ready" would not match "ready ".
    if (text.startsWith(prefix.trimmed())) {
      output_.remove(0, end + 1);
      return text.mid(prefix.trimmed().size()).trimmed();
    }
  }
  return std::nullopt;
}

// Looks for the line before testing the deadline, so a report already received counts even with no
// time left. A peer that ends early stops the wait at once.
std::optional<QString> PeerProcess::waitForLine(const QString &prefix, int milliseconds) {
  const QDeadlineTimer deadline(milliseconds);
  while (true) {
    if (std::optional<QString> line = takeLine(prefix))
      return line;
    if (deadline.hasExpired() || process_.state() == QProcess::NotRunning)
      return std::nullopt;
    // QProcess takes -1 as no limit, so the floor of 1 keeps each wait finite.
    process_.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
  }
}

// For reports that come only after this thread has served its own connections; a blocking wait
// would hold those up until the deadline.
std::optional<QString> PeerProcess::waitForLineServingEvents(const QString &prefix,
                                                             int milliseconds) {
  const QDeadlineTimer deadline(milliseconds);
  while (true) {
    if (std::optional<QString> line = takeLine(prefix))
      return line;
    if (deadline.hasExpired() || process_.state() == QProcess::NotRunning)
      return std::nullopt;
    pauseServingMessages(5, PauseUnit::Milliseconds);
  }
}

// QProcess buffers the text, which goes out during a later wait or while events are served.
void PeerProcess::writeLine(const QString &line) { process_.write((line + u'\n').toUtf8()); }

bool PeerProcess::waitForExit(int milliseconds) {
  const QDeadlineTimer deadline(milliseconds);
  while (process_.state() != QProcess::NotRunning && !deadline.hasExpired())
    pauseServingMessages(10, PauseUnit::Milliseconds);
  return process_.state() == QProcess::NotRunning;
}

// Reading empties the channel, so a second call gives only what has arrived since.
QString PeerProcess::errorOutput() { return QString::fromUtf8(process_.readAllStandardError()); }

QString SystemPython() { return QStringLiteral("/usr/bin/python3"); }

QString FixturePath(const char *name) {
  return QStringLiteral(TELVARO_FIXTURES_DIR "/") + QString::fromUtf8(name);
}

std::optional<TcpDevice> StartModbusTcpDevice(const char *framer, const QString &stations,
                                              const char *host) {
  // The script takes these by position after "tcp", so their order is part of its interface.
  return startTcpDevice("modbus_device.py",
                        {QString::fromUtf8(framer), stations, QString::fromUtf8(host)});
}
std::optional<TcpDevice> StartFaultTcpDevice() { return startTcpDevice("fault_device.py"); }

// ready_ stays false when the folder cannot be made, socat ends early or the time runs out, so
// callers must check it before using either end.
PtyPair::PtyPair() {
  if (!dir_.isValid())
    return;
  socat_ =
      std::make_unique<PeerProcess>("socat", QStringList{"pty,raw,echo=0,link=" + programEnd(),
                                                         "pty,raw,echo=0,link=" + deviceEnd()});
  const QDeadlineTimer deadline(kStartMilliseconds);
  while (!deadline.hasExpired() && socat_->running()) {
    // socat creates the links one after the other. exists follows a link, so both must lead to a
    // real pty.
    if (QFileInfo::exists(programEnd()) && QFileInfo::exists(deviceEnd())) {
      ready_ = true;
      return;
    }
    pauseServingMessages(10, PauseUnit::Milliseconds);
  }
}

std::unique_ptr<PeerProcess> StartModbusPtyDevice(const PtyPair &pair, const char *framer,
                                                  const QString &stations) {
  return startPtyDevice("modbus_device.py", pair, {QString::fromUtf8(framer), stations});
}

// Expects the same "PORT " report as the Python devices, but runs a built program, so no
// interpreter or fixture path is passed.
std::optional<TcpDevice> StartLibmodbusTcpDevice() {
  auto process =
      std::make_unique<PeerProcess>(QStringLiteral(TELVARO_LIBMODBUS_DEVICE), QStringList{});
  const std::optional<QString> port = process->waitForLine("PORT ", kStartMilliseconds);
  if (!port)
    return std::nullopt;
  return TcpDevice{std::move(process), static_cast<uint16_t>(port->toUInt())};
}
std::unique_ptr<PeerProcess> StartFaultPtyDevice(const PtyPair &pair) {
  return startPtyDevice("fault_device.py", pair);
}

// Does not wait for the connections; the caller has to watch for the accept on its own side.
std::unique_ptr<PeerProcess> StartTcpBridge(uint16_t first, uint16_t second,
                                            const char *firstHost) {
  const QString host = QString::fromUtf8(firstHost);
  // An IPv6 address needs brackets to keep its colons apart from the port: "::1" and 3855 give
  // TCP6:[::1]:3855.
  const QString firstAddress = host.contains(u':')
                                   ? QStringLiteral("TCP6:[%1]:%2").arg(host).arg(first)
                                   : QStringLiteral("TCP:%1:%2").arg(host).arg(first);
  return std::make_unique<PeerProcess>(
      "socat", QStringList{firstAddress, QStringLiteral("TCP:127.0.0.1:%1").arg(second)});
}

bool Fleet::command(const QString &command, int milliseconds) {
  process_->writeLine(command);
  const std::optional<QString> done =
      process_->waitForLineServingEvents(QStringLiteral("ok ") + command, milliseconds);
  // The rest must be empty because takeLine matches by prefix: for the command "stop 1", a reply
  // "ok stop 12" leaves "2" and counts as a failure.
  return done && done->isEmpty();
}

std::optional<Fleet> StartFleet(uint16_t port, const QStringList &options, int milliseconds) {
  auto process = std::make_unique<PeerProcess>(
      SystemPython(), QStringList{FixturePath("fleet_devices.py"), QStringLiteral("--port"),
                                  QString::number(port)} +
                          options);
  if (!process->waitForLineServingEvents(QStringLiteral("ready "), milliseconds))
    return std::nullopt;
  return Fleet(std::move(process));
}

// A socket can be created even where the loopback has no IPv6 address, so only the bind settles
// it. Port 0 avoids a clash with a port in use.
bool HasIpv6Loopback() {
  const int probe = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0)
    return false;
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  const bool bound =
      ::bind(probe, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
  ::close(probe);
  return bound;
}

namespace {

uint16_t portOf(const sockaddr_storage &address) {
  if (address.ss_family == AF_INET)
    return ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
  if (address.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port);
  // Other families, such as Unix sockets, have no port; 0 keeps them from matching a real one.
  return 0;
}

int intOption(int descriptor, int level, int option) {
  int value = 0;
  socklen_t size = sizeof value;
  // A failed query gives -1, which stays distinct from an option that is set to 0.
  return ::getsockopt(descriptor, level, option, &value, &size) == 0 ? value : -1;
}

} // namespace

// Searches this process's own descriptors, so the line under test must run in the test process.
// The first connection with the port at either end wins; if both ends are here, that may be either
// one.
std::optional<KeepAliveSettings> KeepAliveOfConnection(uint16_t port) {
  for (const QString &entry : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files)) {
    bool isNumber = false;
    const int descriptor = entry.toInt(&isNumber);
    sockaddr_storage local{};
    sockaddr_storage remote{};
    socklen_t localSize = sizeof local;
    socklen_t remoteSize = sizeof remote;
    // Plain files fail getsockname and listening sockets fail getpeername, so only connected
    // sockets get past this.
    if (!isNumber ||
        ::getsockname(descriptor, reinterpret_cast<sockaddr *>(&local), &localSize) != 0 ||
        ::getpeername(descriptor, reinterpret_cast<sockaddr *>(&remote), &remoteSize) != 0)
      continue;
    if (portOf(local) != port && portOf(remote) != port)
      continue;
    return KeepAliveSettings{intOption(descriptor, SOL_SOCKET, SO_KEEPALIVE) == 1,
                             intOption(descriptor, IPPROTO_TCP, TCP_KEEPIDLE),
                             intOption(descriptor, IPPROTO_TCP, TCP_KEEPINTVL),
                             intOption(descriptor, IPPROTO_TCP, TCP_KEEPCNT),
                             intOption(descriptor, IPPROTO_TCP, TCP_USER_TIMEOUT)};
  }
  return std::nullopt;
}

// The system picks a free port and the probe stops listening on return, so connecting to it is
// refused unless something else takes it meanwhile.
uint16_t ClosedTcpPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

} // namespace telvaro
