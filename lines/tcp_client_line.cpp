// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/tcp_client_line.h"

#include "lines/descriptor_write.h"
#include "lines/socket_io.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QHostInfo>

#include <cerrno>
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

// The address to connect to: the text itself when it is a dotted IPv4 address, else the first
// IPv4 address a lookup of the name gives. Null when there is none before the deadline.
QHostAddress resolveAddress(const QString &text, const QDeadlineTimer &deadline) {
  QHostAddress address;
  if (address.setAddress(text) && address.protocol() == QAbstractSocket::IPv4Protocol)
    return address;
  QObject receiver;
  PauseWake wake;
  bool finished = false;
  const int lookup = QHostInfo::lookupHost(text, &receiver, [&](const QHostInfo &info) {
    for (const QHostAddress &found : info.addresses()) {
      if (found.protocol() == QAbstractSocket::IPv4Protocol) {
        address = found;
        break;
      }
    }
    finished = true;
    wake.wake();
  });
  waitServingEvents(finished, wake, deadline);
  if (!finished) {
    QHostInfo::abortHostLookup(lookup);
    return {};
  }
  return address;
}

// Starts a non-blocking connect and waits for it, serving events, until the deadline. The
// connected descriptor, or -1.
int connectServingEvents(const QHostAddress &host, uint16_t port, const QDeadlineTimer &deadline) {
  const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (descriptor < 0)
    return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(host.toIPv4Address());
  if (::connect(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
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
    socklen_t size = sizeof error;
    if (!finished || ::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &size) != 0 ||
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
  const QHostAddress host = resolveAddress(
      QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())), deadline);
  const int descriptor =
      host.isNull()
          ? -1
          : connectServingEvents(host, static_cast<uint16_t>(port < 1 ? 1 : port), deadline);
  connecting_ = false;
  if (descriptor < 0)
    return false;
  descriptor_ = descriptor;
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
  closeDescriptor();
  onPeerGone();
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
    closeDescriptor();
    onPeerGone();
    return false;
  }
  return true;
}

void TcpClientLine::onPeerGone() { markDone(); }

} // namespace telvaro
