#include "lines/tcp_client_line.h"

#include "lines/socket_io.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QHostInfo>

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

} // namespace

TcpClientLine::TcpClientLine(TrafficLog &log, TextSource timeoutText)
    : Line(LineKind::TcpClient, log, std::move(timeoutText)) {
  QObject::connect(&socket_, &QTcpSocket::readyRead, &socket_, [this] { onClientData(); });
  QObject::connect(&socket_, &QTcpSocket::stateChanged, &socket_,
                   [this](QAbstractSocket::SocketState state) {
                     if (state == QAbstractSocket::UnconnectedState)
                       onPeerGone();
                   });
}

TcpClientLine::~TcpClientLine() { socket_.abort(); }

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
  bool connected = false;
  if (!host.isNull()) {
    QObject receiver;
    PauseWake wake;
    bool finished = false;
    const auto finish = [&] {
      finished = true;
      wake.wake();
    };
    QObject::connect(&socket_, &QTcpSocket::connected, &receiver, finish);
    QObject::connect(&socket_, &QTcpSocket::errorOccurred, &receiver, finish);
    QObject::connect(&socket_, &QTcpSocket::stateChanged, &receiver,
                     [&](QAbstractSocket::SocketState state) {
                       if (state == QAbstractSocket::UnconnectedState)
                         finish();
                     });
    socket_.connectToHost(host, static_cast<quint16>(port < 1 ? 1 : port));
    waitServingEvents(finished, wake, deadline);
    connected = isConnected();
    if (connected) {
      socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
      EnableKeepAlive(socket_);
    } else
      socket_.abort();
  }
  connecting_ = false;
  return connected;
}

void TcpClientLine::disconnectFromDevice() {
  if (socket_.state() != QAbstractSocket::UnconnectedState)
    socket_.abort();
}

void TcpClientLine::discardStaleInput() {
  discarding_ = true;
  socket_.waitForReadyRead(0);
  socket_.readAll();
  discarding_ = false;
}

bool TcpClientLine::transmit(std::span<const uint8_t> bytes) {
  if (connecting_ || !isConnected())
    return false;
  discardStaleInput();
  return WriteAll(socket_, bytes);
}

void TcpClientLine::onClientData() {
  if (discarding_)
    return;
  if (TakeArrival(socket_.readAll(), request(), pending_, slot().answer))
    markDone();
}

void TcpClientLine::onPeerGone() {
  if (connecting_ || discarding_)
    return;
  TakeLastBytes(socket_.readAll(), pending_, slot());
  markDone();
}

std::string TcpClientLine::receivedSoFar() const {
  return answerSlot().done ? answerSlot().answer : BytesToHexText(pending_);
}

} // namespace telvaro
