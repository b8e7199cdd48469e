// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/tcp_client_line.h"

#include "frame/codepage.h"
#include "lines/descriptor_write.h"
#include "lines/socket_io.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QHostInfo>

#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace telvaro {

namespace {

// Waits, serving events, until `finished` is set or the deadline has passed.
void waitServingEvents(const bool &finished, PauseWake &wake, const QDeadlineTimer &deadline) {
  while (!finished) {
    const qint64 left = deadline.remainingTime();
    if (left <= 0)
      return;
    pauseServingMessages(left, PauseUnit::Milliseconds, &wake);
  }
}

// The addresses to try, in order: the text itself when it is an IPv4 or IPv6 address, else what
// a lookup of the name gives, of either family (a name may have only IPv6 records). Empty when
// there is none before the deadline.
QList<QHostAddress> resolveAddresses(const QString &text, const QDeadlineTimer &deadline) {
  QHostAddress literal;
  if (literal.setAddress(text))
    return {literal};
  QList<QHostAddress> found;
  QObject receiver;
  PauseWake wake;
  bool finished = false;
  const int lookup = QHostInfo::lookupHost(text, &receiver, [&](const QHostInfo &info) {
    found = info.addresses();
    finished = true;
    wake.wake();
  });
  waitServingEvents(finished, wake, deadline);
  if (!finished) {
    QHostInfo::abortHostLookup(lookup);
    return {};
  }
  return found;
}

// The system's form of an address and port; false for an address of neither family.
bool socketAddressOf(const QHostAddress &host, uint16_t port, sockaddr_storage &address,
                     socklen_t &size) {
  address = {};
  if (host.protocol() == QAbstractSocket::IPv4Protocol) {
    auto &ipv4 = reinterpret_cast<sockaddr_in &>(address);
    ipv4.sin_family = AF_INET;
    ipv4.sin_port = htons(port);
    ipv4.sin_addr.s_addr = htonl(host.toIPv4Address());
    size = sizeof ipv4;
    return true;
  }
  if (host.protocol() != QAbstractSocket::IPv6Protocol)
    return false;
  auto &ipv6 = reinterpret_cast<sockaddr_in6 &>(address);
  ipv6.sin6_family = AF_INET6;
  ipv6.sin6_port = htons(port);
  const Q_IPV6ADDR bytes = host.toIPv6Address();
  std::memcpy(&ipv6.sin6_addr, bytes.c, sizeof bytes.c);
  // A link-local address names its interface ("fe80::1%eth0"): without it the system cannot
  // tell which link is meant.
  const QString scope = host.scopeId();
  if (!scope.isEmpty()) {
    bool numeric = false;
    const uint index = scope.toUInt(&numeric);
    ipv6.sin6_scope_id = numeric ? index : ::if_nametoindex(scope.toLocal8Bit().constData());
  }
  size = sizeof ipv6;
  return true;
}

// Starts a non-blocking connect and waits for it, serving events, until the deadline. The
// connected descriptor, or -1.
int connectServingEvents(const QHostAddress &host, uint16_t port, const QDeadlineTimer &deadline) {
  sockaddr_storage address;
  socklen_t size = 0;
  if (!socketAddressOf(host, port, address, size))
    return -1;
  const int descriptor = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (descriptor < 0)
    return -1;
  if (::connect(descriptor, reinterpret_cast<const sockaddr *>(&address), size) != 0) {
    if (errno != EINPROGRESS) {
      ::close(descriptor);
      return -1;
    }
    QSocketNotifier writable(static_cast<qintptr>(descriptor), QSocketNotifier::Write);
    PauseWake wake;
    bool finished = false;
    QObject::connect(&writable, &QSocketNotifier::activated, &writable, [&] {
      writable.setEnabled(false);
      finished = true;
      wake.wake();
    });
    waitServingEvents(finished, wake, deadline);
    int error = 0;
    socklen_t errorSize = sizeof error;
    if (!finished || ::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &errorSize) != 0 ||
        error != 0) {
      ::close(descriptor);
      return -1;
    }
  }
  const int on = 1;
  ::setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  EnableKeepAlive(descriptor);
  return descriptor;
}

// Tries the addresses in turn until one takes the connection: "localhost" gives ::1 and
// 127.0.0.1, and a device may listen on only one of them.
int connectToFirst(const QList<QHostAddress> &hosts, uint16_t port,
                   const QDeadlineTimer &deadline) {
  for (const QHostAddress &host : hosts) {
    if (deadline.hasExpired())
      break;
    const int descriptor = connectServingEvents(host, port, deadline);
    if (descriptor >= 0)
      return descriptor;
  }
  return -1;
}

// A send that finds the socket's buffer full waits this long for room each time.
constexpr int kWriteStepMilliseconds = 1000;

// The most one read takes; a device's answer is a few hundred bytes at most.
constexpr size_t kReadBufferBytes = 64 * 1024;

} // namespace

TcpClientLine::TcpClientLine(TrafficLog &log, TextSource timeoutText)
    : Line(LineKind::TcpClient, log, std::move(timeoutText)), readBuffer_(kReadBufferBytes) {}

TcpClientLine::~TcpClientLine() { closeDescriptor(); }

bool TcpClientLine::connectTo(std::string_view address, int32_t port) {
  if (connecting_)
    return false;
  disconnectFromDevice();
  if (address.empty())
    return false;
  connecting_ = true;
  const QDeadlineTimer deadline(kConnectTimeout, Qt::PreciseTimer);
  const QList<QHostAddress> hosts = resolveAddresses(
      QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())), deadline);
  const int descriptor =
      connectToFirst(hosts, static_cast<uint16_t>(port < 1 ? 1 : port), deadline);
  connecting_ = false;
  if (descriptor < 0)
    return false;
  descriptor_ = descriptor;
  peerText_ = EndpointText(address, static_cast<uint16_t>(port < 1 ? 1 : port));
  readable_ =
      std::make_unique<QSocketNotifier>(static_cast<qintptr>(descriptor_), QSocketNotifier::Read);
  QObject::connect(readable_.get(), &QSocketNotifier::activated, readable_.get(),
                   [this] { readOnce(); });
  return true;
}

void TcpClientLine::disconnectFromDevice() {
  if (descriptor_ < 0)
    return;
  closeDescriptor();
  onPeerGone();
}

void TcpClientLine::closeDescriptor() {
  if (descriptor_ < 0)
    return;
  // Closing may happen inside the notifier's own signal: it goes once that has returned.
  readable_->setEnabled(false);
  readable_.release()->deleteLater();
  ::close(descriptor_);
  descriptor_ = -1;
}

bool TcpClientLine::readOnce() {
  const ssize_t got = ::recv(descriptor_, readBuffer_.data(), readBuffer_.size(), MSG_DONTWAIT);
  if (got > 0) {
    takeArrival(std::span<const uint8_t>(readBuffer_.data(), static_cast<size_t>(got)));
    return descriptor_ >= 0;
  }
  if (got < 0 && errno == EINTR)
    return true;
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
    return false;
  loseConnection(got == 0 ? Cp936<"对方已关闭连接">() : Utf8ToCp936(std::strerror(errno)));
  return false;
}

void TcpClientLine::drainInput() {
  while (descriptor_ >= 0 && readOnce()) {
  }
}

bool TcpClientLine::transmit(std::span<const uint8_t> bytes) {
  if (connecting_ || descriptor_ < 0)
    return false;
  if (!WriteAllBytes(descriptor_, bytes, kWriteStepMilliseconds, DescriptorKind::Socket)) {
    loseConnection(Utf8ToCp936(std::strerror(errno)));
    return false;
  }
  return true;
}

void TcpClientLine::onPeerGone() { markDone(); }

void TcpClientLine::loseConnection(const std::string &why) {
  closeDescriptor();
  onPeerGone();
  reportLost(Cp936<"TCP连接已断开: ">() + Utf8ToCp936(peerText_) + " (" + why + ")");
}

} // namespace telvaro
