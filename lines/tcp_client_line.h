// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lines/exchange.h"

#include <QSocketNotifier>

#include <chrono>
#include <memory>

namespace telvaro {

// The TCP client line: one connection the program opens to a device.
// The line works on the socket's descriptor itself: an exchange then costs the system calls a
// plain blocking client makes, plus the one read that throws away late bytes, and the event loop
// watches the descriptor while the answer is awaited.
class TcpClientLine : public Line {
public:
  TcpClientLine(TrafficLog &log, TextSource timeoutText);
  ~TcpClientLine() override;

  // Connects to an IPv4 or IPv6 address, or to the first address of a host name that takes the
  // connection, of either family. An empty address fails; a port below 1 counts as 1 and only the
  // low 16 bits of the number are used. Events keep being served while the lookup and the connect
  // run; they give up after kConnectTimeout. An open connection is closed first. False when no
  // connection was made.
  bool connectTo(std::string_view address, int32_t port);
  // Closes the connection; nothing happens when there is none. An exchange waiting on the line
  // ends with what came.
  void disconnectFromDevice();
  bool isConnected() const { return descriptor_ >= 0; }

  // A device on the local network or behind a gateway answers a connect within a few hundred
  // milliseconds; a host that does not answer at all would otherwise hold the operator for the
  // system's full retry time (about two minutes on Linux). Five seconds is well above the one and
  // well below the other.
  static constexpr std::chrono::milliseconds kConnectTimeout{5000};

protected:
  bool transmit(std::span<const uint8_t> bytes) override;
  // Reads all the system holds. What the device sent before the request about to go out is
  // thrown away with the slot, unless an exchange still waits for it.
  void drainInput() override;

private:
  // One read; false when nothing more is to be had now or the connection has ended.
  bool readOnce();
  // The connection ended (the device closed it, reset it, or stopped answering keep-alive
  // probes): no more bytes can come, so the waiting exchange ends with those that did.
  void onPeerGone();
  // The connection ended by itself: closed, the wait ended, and `why` (code page 936) reported.
  void loseConnection(const std::string &why);
  void closeDescriptor();

  int descriptor_ = -1;
  std::unique_ptr<QSocketNotifier> readable_;
  std::vector<uint8_t> readBuffer_;
  bool connecting_ = false;
  // The address and port as they were asked for, for the log line when the connection ends.
  std::string peerText_;
};

} // namespace telvaro
