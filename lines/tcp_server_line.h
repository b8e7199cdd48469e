// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lines/dial_in.h"
#include "lines/exchange.h"

#include <QTimer>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QTcpServer;

namespace telvaro {

// The TCP server line: the program listens and devices dial in, up to the options' number at once.
// Frames go to the connection whose ID the window names, or to the device a script names. A
// device is known by its registration ID when it sends one; heartbeats are taken off what arrives
// and never become part of an answer.
class TcpServerLine : public Line {
public:
  // Told the peer's address, port and connection ID each time a device is let in.
  using AcceptHandler =
      std::function<void(const std::string &address, uint16_t port, int64_t connectionId)>;
  // Told every change of a connection, with the connection as it is after the change.
  using DeviceHandler = std::function<void(DeviceEvent event, const DialInConnection &connection)>;

  // `peerIdText` gives the text of the window's connection ID box, read at every exchange.
  TcpServerLine(TrafficLog &log, TextSource timeoutText, TextSource peerIdText);
  ~TcpServerLine() override;

  void onAccepted(AcceptHandler handler) { acceptHandler_ = std::move(handler); }
  void onDeviceEvent(DeviceHandler handler) { deviceHandler_ = std::move(handler); }

  // Take effect at once; a lower limit closes nothing already held.
  void setDialIn(DialInOptions options);
  const DialInOptions &dialIn() const { return options_; }

  // Listens on `address` (an IPv4 or IPv6 address text; empty or "::" listens on every local
  // address of both families) and on the low 16 bits of `port` (0 lets the system choose one, see
  // listeningPort). On failure the error description is written as a line of its own into the
  // traffic log, kept in lastError, and the line stays stopped. Starting a running line does
  // nothing.
  bool start(std::string_view address, int32_t port);
  // Closes every connection and stops listening; nothing happens when the line is stopped. An
  // exchange waiting on the line ends with what came, the bytes the system still held included.
  void stop();
  bool isRunning() const { return server_ != nullptr; }
  // Whether any device is connected at this moment.
  bool hasConnection() const { return !held_.empty(); }
  uint16_t listeningPort() const;
  const std::string &lastError() const { return lastError_; }

  // The held connections and the ones ended lately (offline), in the order they came.
  std::vector<DialInConnection> connections() const;
  // The held connection of the device registered as `device` (as DeviceIdText shows it).
  std::optional<int64_t> connectionOfDevice(std::string_view device) const;
  // Closes a held connection as the operator asks; false when there is none of that ID.
  bool disconnect(int64_t connectionId);
  // Sends a command to the device registered as `device` and returns the answer as exchange does;
  // none, with nothing sent and nothing logged, when that device is not connected.
  std::optional<std::string> exchangeWithDevice(std::string_view device, std::string_view command);

  static constexpr int kSocketBufferBytes = 4 * 1024 * 1024;
  // A write that finds the send buffer full waits this long for room each time.
  static constexpr int kWriteTimeoutMilliseconds = 1000;
  // Ended connections the list keeps showing as offline, the oldest dropped first.
  static constexpr size_t kOfflineKept = 256;
  // Connections let in per round of events.
  static constexpr int kAdmitBatch = 32;

protected:
  bool transmit(std::span<const uint8_t> bytes) override;
  void drainInput() override;

private:
  struct Connection;

  void onServerAccept(qintptr descriptor);
  // Lets in a batch of the connections the system handed over, and comes back for the rest.
  void admitQueued();
  void onAcceptRefused();
  // Reads what the system holds for a connection; false once nothing more is there or the
  // connection has ended.
  bool readOnce(int64_t id);
  void onArrival(Connection &connection, std::span<const uint8_t> bytes);
  // Whether the arrival was the connection's registration (or a piece of it) and is used up.
  bool takeRegistration(Connection &connection, std::span<const uint8_t> bytes);
  void finishRegistration(int64_t id);
  // Takes the heartbeats off the arrival and counts them; returns what is left of it.
  std::span<const uint8_t> takeHeartbeats(Connection &connection, std::span<const uint8_t> bytes);
  void checkSilence();
  // Ends a held connection: `event` says why (Replaced, Offline, Gone); `why` goes into the log.
  void endConnection(int64_t id, DeviceEvent event, const std::string &why);
  void tell(DeviceEvent event, const DialInConnection &connection);
  Connection *heldConnection(int64_t id) const;
  // The connection the next frame goes to: the aimed one, or the one the ID box names.
  int64_t targetId() const;
  std::string connectionText(const Connection &connection) const;
  bool isExchangeConnection(int64_t id) const;

  TextSource peerIdText_;
  AcceptHandler acceptHandler_;
  DeviceHandler deviceHandler_;
  DialInOptions options_;
  std::unique_ptr<QTcpServer> server_;
  std::map<int64_t, std::unique_ptr<Connection>> held_;
  std::vector<DialInConnection> ended_;
  // IDs count from 1 over the life of the line and are never given twice, so an ID left in the
  // window from an earlier connection can never reach a later one.
  int64_t lastConnectionId_ = 0;
  // The connection the last frame went to: its arrivals are the answer.
  int64_t exchangeConnection_ = 0;
  // Set by exchangeWithDevice for the one transmit that follows.
  std::optional<int64_t> aimed_;
  // Connections the system handed over, not yet let in: a fleet that dials in at once is let in a
  // batch at a time, so that the window is served between batches.
  std::deque<qintptr> queued_;
  QTimer admitTimer_;
  QTimer silenceTimer_;
  QTimer resumeAccepting_;
  std::vector<uint8_t> readBuffer_;
  std::string lastError_;
  bool stopping_ = false;
};

} // namespace telvaro
