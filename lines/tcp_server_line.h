// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lines/exchange.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>

namespace telvaro {

// The TCP server line: the program listens, one device connects, and frames go to the connection
// whose ID the window names. A second device is turned away while the first one is connected.
class TcpServerLine : public Line {
public:
  // Told the peer's address, port and connection ID each time a device is let in.
  using AcceptHandler =
      std::function<void(const std::string &address, uint16_t port, int64_t connectionId)>;

  // `peerIdText` gives the text of the window's connection ID box, read at every exchange.
  TcpServerLine(TrafficLog &log, TextSource timeoutText, TextSource peerIdText);
  ~TcpServerLine() override;

  void onAccepted(AcceptHandler handler) { acceptHandler_ = std::move(handler); }

  // Listens on `address` (an IPv4 or IPv6 address text; empty or "::" listens on every local
  // address of both families) and on the
  // low 16 bits of `port` (0 lets the system choose one, see listeningPort). On failure the error
  // description is written as a line of its own into the traffic log, kept in lastError, and the
  // line stays stopped. Starting a running line does nothing.
  bool start(std::string_view address, int32_t port);
  // Closes the connection and stops listening; nothing happens when the line is stopped. An
  // exchange waiting on the line ends with what came, the bytes the system still held included.
  void stop();
  bool isRunning() const { return server_ != nullptr; }
  // Whether a device is connected at this moment.
  bool hasConnection() const {
    return connection_ && connection_->state() == QAbstractSocket::ConnectedState;
  }
  uint16_t listeningPort() const { return server_ ? server_->serverPort() : 0; }
  const std::string &lastError() const { return lastError_; }

  static constexpr int kSocketBufferBytes = 4 * 1024 * 1024;
  // A write that finds the send buffer full waits this long for room each time.
  static constexpr int kWriteTimeoutMilliseconds = 1000;

protected:
  bool transmit(std::span<const uint8_t> bytes) override;
  void drainInput() override;

private:
  void onServerAccept();
  void onServerData();
  // The connection ended (closed, reset, or dead by keep-alive): the waiting exchange ends with
  // what came, and the line is free for the device's next connection.
  void onPeerGone();
  void dropConnection();

  TextSource peerIdText_;
  AcceptHandler acceptHandler_;
  std::unique_ptr<QTcpServer> server_;
  QPointer<QTcpSocket> connection_;
  // IDs count from 1 over the life of the line and are never given twice, so an ID left in the
  // window from an earlier connection can never reach a later one.
  int64_t connectionId_ = 0;
  int64_t lastConnectionId_ = 0;
  std::string lastError_;
  // The connected device's address and port, for the log line when its connection ends.
  std::string peerText_;
  bool stopping_ = false;
};

} // namespace telvaro
