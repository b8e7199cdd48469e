// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/tcp_server_line.h"

#include "frame/codepage.h"
#include "frame/numbers.h"
#include "lines/descriptor_write.h"
#include "lines/socket_io.h"
#include "log/traffic_log.h"

#include <QHostAddress>

namespace telvaro {

namespace {

// The peer's address as the operator knows it: an IPv4 peer of a dual-stack listener shows as
// 127.0.0.1, not ::ffff:127.0.0.1.
std::string peerAddressText(const QHostAddress &address) {
  bool isIpv4 = false;
  const quint32 ipv4 = address.toIPv4Address(&isIpv4);
  return (isIpv4 ? QHostAddress(ipv4) : address).toString().toStdString();
}

} // namespace

TcpServerLine::TcpServerLine(TrafficLog &log, TextSource timeoutText, TextSource peerIdText)
    : Line(LineKind::TcpServer, log, std::move(timeoutText)), peerIdText_(std::move(peerIdText)) {}

TcpServerLine::~TcpServerLine() { stop(); }

bool TcpServerLine::start(std::string_view address, int32_t port) {
  if (server_)
    return true;
  // Qt's Any is both families on one socket; "::" as Qt reads it would be IPv6 alone, and an
  // operator who types it means every address.
  QHostAddress listenAddress(QHostAddress::Any);
  if (!address.empty() && address != "::" &&
      !listenAddress.setAddress(
          QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())))) {
    lastError_ = "The listening address is not valid: " + std::string(address);
    log_.appendLine(lastError_);
    return false;
  }
  auto server = std::make_unique<QTcpServer>();
  if (!server->listen(listenAddress, static_cast<quint16>(port))) {
    lastError_ = Utf8ToCp936(server->errorString().toStdString());
    log_.appendLine(lastError_);
    return false;
  }
  QObject::connect(server.get(), &QTcpServer::newConnection, server.get(),
                   [this] { onServerAccept(); });
  server_ = std::move(server);
  lastError_.clear();
  return true;
}

void TcpServerLine::stop() {
  if (!server_)
    return;
  // What the system still holds is taken, but a connection found closed now is no loss: the
  // line is being stopped anyway.
  stopping_ = true;
  drainInput();
  stopping_ = false;
  dropConnection();
  server_->close();
  server_.reset();
  markDone();
}

void TcpServerLine::dropConnection() {
  if (!connection_)
    return;
  connection_->disconnect();
  connection_->abort();
  connection_->deleteLater();
  connection_ = nullptr;
}

void TcpServerLine::onServerAccept() {
  while (QTcpSocket *socket = server_->nextPendingConnection()) {
    if (connection_ && connection_->state() == QAbstractSocket::ConnectedState) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    dropConnection();
    connection_ = socket;
    connectionId_ = ++lastConnectionId_;
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kSocketBufferBytes);
    socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, kSocketBufferBytes);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    EnableKeepAlive(static_cast<int>(socket->socketDescriptor()));
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this] { onServerData(); });
    QObject::connect(socket, &QTcpSocket::stateChanged, socket,
                     [this](QAbstractSocket::SocketState state) {
                       if (state == QAbstractSocket::UnconnectedState)
                         onPeerGone();
                     });
    peerText_ = EndpointText(peerAddressText(socket->peerAddress()), socket->peerPort());
    if (acceptHandler_)
      acceptHandler_(peerAddressText(socket->peerAddress()), socket->peerPort(), connectionId_);
  }
}

void TcpServerLine::onServerData() {
  if (connection_)
    takeArrival(BytesOf(connection_->readAll()));
}

void TcpServerLine::onPeerGone() {
  if (!connection_)
    return;
  takeArrival(BytesOf(connection_->readAll()));
  markDone();
  const std::string why = connection_->error() == QAbstractSocket::RemoteHostClosedError
                              ? Cp936<"对方已关闭连接">()
                              : Utf8ToCp936(connection_->errorString().toStdString());
  dropConnection();
  if (!stopping_)
    reportLost(Cp936<"TCP连接已断开: ">() + peerText_ + " (" + why + ")");
}

void TcpServerLine::drainInput() {
  // Reading what the system holds may find the connection closed: onPeerGone then ends the
  // waiting exchange with what came.
  if (connection_ && connection_->state() == QAbstractSocket::ConnectedState)
    connection_->waitForReadyRead(0);
  if (connection_)
    onServerData();
}

// A frame goes out in one write on the connection's descriptor: the connection's own buffer is
// never used, so nothing of an earlier frame can be waiting in it.
bool TcpServerLine::transmit(std::span<const uint8_t> bytes) {
  if (!server_ || !connection_ || connection_->state() != QAbstractSocket::ConnectedState)
    return false;
  if (ReadInteger(peerIdText_ ? peerIdText_() : std::string()) != connectionId_)
    return false;
  return WriteAllBytes(static_cast<int>(connection_->socketDescriptor()), bytes,
                       kWriteTimeoutMilliseconds, DescriptorKind::Socket);
}

} // namespace telvaro
