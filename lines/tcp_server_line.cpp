// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/tcp_server_line.h"

#include "frame/codepage.h"
#include "frame/numbers.h"
#include "lines/descriptor_write.h"
#include "lines/socket_io.h"
#include "log/traffic_log.h"

#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpServer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace telvaro {

namespace {

using SteadyClock = std::chrono::steady_clock;
using SystemClock = std::chrono::system_clock;

// The most one read takes; a device's answer is a few hundred bytes at most.
constexpr size_t kReadBufferBytes = 64 * 1024;

// Hands the accepted descriptor over as it is: the line reads and writes connections itself, and
// a socket object per device would cost more than the device's whole state.
class DescriptorServer : public QTcpServer {
public:
  explicit DescriptorServer(std::function<void(qintptr)> take) : take_(std::move(take)) {}

protected:
  void incomingConnection(qintptr descriptor) override { take_(descriptor); }

private:
  std::function<void(qintptr)> take_;
};

// The peer's address as the operator knows it: an IPv4 peer of a dual-stack listener shows as
// 127.0.0.1, not ::ffff:127.0.0.1.
std::string peerAddressText(const QHostAddress &address) {
  bool isIpv4 = false;
  const quint32 ipv4 = address.toIPv4Address(&isIpv4);
  return (isIpv4 ? QHostAddress(ipv4) : address).toString().toStdString();
}

bool startsWith(std::span<const uint8_t> bytes, std::span<const uint8_t> part) {
  return !part.empty() && bytes.size() >= part.size() &&
         std::equal(part.begin(), part.end(), bytes.begin());
}

void setOption(int descriptor, int level, int option, int value) {
  ::setsockopt(descriptor, level, option, &value, sizeof value);
}

} // namespace

struct TcpServerLine::Connection {
  DialInConnection info;
  int descriptor = -1;
  std::unique_ptr<QSocketNotifier> readable;
  SteadyClock::time_point lastHeard;
  SteadyClock::time_point connectedSteady;
  std::vector<uint8_t> idBytes;
  std::string peerText;
  // Whether the first arrival has been seen: only it may be the registration.
  bool firstSeen = false;
  // The registration came and the bytes that may still belong to it are being gathered.
  bool gathering = false;
  bool registered = false;
};

TcpServerLine::TcpServerLine(TrafficLog &log, TextSource timeoutText, TextSource peerIdText)
    : Line(LineKind::TcpServer, log, std::move(timeoutText)), peerIdText_(std::move(peerIdText)),
      readBuffer_(kReadBufferBytes) {
  // Converted now: when the system refuses a connection for want of descriptors, loading the
  // converter would fail the same way.
  Cp936<"系统拒绝了新连接: ">();
  silenceTimer_.setInterval(std::chrono::seconds(1));
  QObject::connect(&silenceTimer_, &QTimer::timeout, [this] { checkSilence(); });
  admitTimer_.setSingleShot(true);
  admitTimer_.setInterval(0);
  QObject::connect(&admitTimer_, &QTimer::timeout, [this] { admitQueued(); });
  resumeAccepting_.setSingleShot(true);
  resumeAccepting_.setInterval(std::chrono::seconds(1));
  QObject::connect(&resumeAccepting_, &QTimer::timeout, [this] {
    if (server_)
      server_->resumeAccepting();
  });
}

TcpServerLine::~TcpServerLine() {
  // Whoever watched the line may be gone already; the connections' ends are nobody's news now.
  deviceHandler_ = {};
  acceptHandler_ = {};
  stop();
}

void TcpServerLine::setDialIn(DialInOptions options) {
  options.maxConnections = std::max(1, options.maxConnections);
  options_ = std::move(options);
  if (options_.heartbeatTimeoutSeconds > 0 && server_)
    silenceTimer_.start();
  else
    silenceTimer_.stop();
}

uint16_t TcpServerLine::listeningPort() const { return server_ ? server_->serverPort() : 0; }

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
  auto server = std::make_unique<DescriptorServer>(
      [this](qintptr descriptor) { onServerAccept(descriptor); });
  // The system queues devices that dial in at once (a fleet after a power cut) until they are
  // taken.
  server->setListenBacklogSize(1024);
  if (!server->listen(listenAddress, static_cast<quint16>(port))) {
    lastError_ = Utf8ToCp936(server->errorString().toStdString());
    log_.appendLine(lastError_);
    return false;
  }
  QObject::connect(server.get(), &QTcpServer::acceptError, server.get(),
                   [this](QAbstractSocket::SocketError) { onAcceptRefused(); });
  server_ = std::move(server);
  lastError_.clear();
  if (options_.heartbeatTimeoutSeconds > 0)
    silenceTimer_.start();
  return true;
}

void TcpServerLine::stop() {
  if (!server_)
    return;
  // What the system still holds is taken, but a connection found closed now is no loss: the
  // line is being stopped anyway.
  stopping_ = true;
  drainInput();
  while (!held_.empty())
    endConnection(held_.begin()->first, DeviceEvent::Gone, {});
  stopping_ = false;
  silenceTimer_.stop();
  resumeAccepting_.stop();
  admitTimer_.stop();
  for (const qintptr descriptor : queued_)
    ::close(static_cast<int>(descriptor));
  queued_.clear();
  server_->close();
  server_.reset();
  ended_.clear();
  exchangeConnection_ = 0;
  markDone();
}

void TcpServerLine::onAcceptRefused() {
  // Out of descriptors, most likely: Qt stops taking connections after such an error, so the
  // line tries again shortly, once a device may have gone.
  log_.appendLine(Cp936<"系统拒绝了新连接: ">() +
                  Utf8ToCp936(server_->errorString().toStdString()));
  resumeAccepting_.start();
}

void TcpServerLine::admitQueued() {
  for (int admitted = 0; admitted < kAdmitBatch && !queued_.empty(); ++admitted) {
    const qintptr descriptor = queued_.front();
    queued_.pop_front();
    onServerAccept(descriptor);
  }
  if (!queued_.empty())
    admitTimer_.start();
}

void TcpServerLine::onServerAccept(qintptr socketDescriptor) {
  const int descriptor = static_cast<int>(socketDescriptor);
  sockaddr_storage peer{};
  socklen_t peerSize = sizeof peer;
  if (::getpeername(descriptor, reinterpret_cast<sockaddr *>(&peer), &peerSize) != 0) {
    // Gone before it was taken.
    ::close(descriptor);
    return;
  }
  // At the limit the connection silent longest makes room: a device that re-dials without its
  // old link having been noticed dead must never be turned away.
  while (static_cast<int>(held_.size()) >= options_.maxConnections) {
    const auto silentLongest =
        std::min_element(held_.begin(), held_.end(), [](const auto &left, const auto &right) {
          return left.second->lastHeard < right.second->lastHeard;
        });
    endConnection(silentLongest->first, DeviceEvent::Replaced,
                  Cp936<"连接数已满，断开最久无数据的连接: ">() +
                      connectionText(*silentLongest->second));
  }
  setOption(descriptor, SOL_SOCKET, SO_SNDBUF, kSocketBufferBytes);
  setOption(descriptor, SOL_SOCKET, SO_RCVBUF, kSocketBufferBytes);
  setOption(descriptor, IPPROTO_TCP, TCP_NODELAY, 1);
  EnableKeepAlive(descriptor);

  auto connection = std::make_unique<Connection>();
  Connection &held = *connection;
  const int64_t id = ++lastConnectionId_;
  const QHostAddress address(reinterpret_cast<const sockaddr *>(&peer));
  held.info.id = id;
  held.info.address = peerAddressText(address);
  held.info.port = static_cast<uint16_t>(
      peer.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6 &>(peer).sin6_port)
                                 : ntohs(reinterpret_cast<const sockaddr_in &>(peer).sin_port));
  held.info.connectedAt = SystemClock::now();
  held.info.lastSeen = held.info.connectedAt;
  held.connectedSteady = SteadyClock::now();
  held.lastHeard = held.connectedSteady;
  held.descriptor = descriptor;
  held.peerText = EndpointText(held.info.address, held.info.port);
  held.readable = std::make_unique<QSocketNotifier>(socketDescriptor, QSocketNotifier::Read);
  QObject::connect(held.readable.get(), &QSocketNotifier::activated, held.readable.get(),
                   [this, id] {
                     // A few reads per wake-up keep one chatty device from holding up the rest.
                     for (int read = 0; read < 4 && readOnce(id); ++read) {
                     }
                   });
  held_.emplace(id, std::move(connection));
  tell(DeviceEvent::Connected, held.info);
  if (acceptHandler_)
    acceptHandler_(held.info.address, held.info.port, id);
}

TcpServerLine::Connection *TcpServerLine::heldConnection(int64_t id) const {
  const auto found = held_.find(id);
  return found == held_.end() ? nullptr : found->second.get();
}

int64_t TcpServerLine::targetId() const {
  return aimed_ ? *aimed_ : ReadInteger(peerIdText_ ? peerIdText_() : std::string());
}

bool TcpServerLine::isExchangeConnection(int64_t id) const {
  // Before the first frame, what a device sends lands in the slot as it always did.
  return exchangeConnection_ == 0 || exchangeConnection_ == id;
}

std::string TcpServerLine::connectionText(const Connection &connection) const {
  std::string text =
      Cp936<"连接">() + std::to_string(connection.info.id) + " " + connection.peerText;
  if (!connection.info.device.empty())
    text += " " + connection.info.device;
  return text;
}

bool TcpServerLine::readOnce(int64_t id) {
  Connection *connection = heldConnection(id);
  if (connection == nullptr)
    return false;
  const ssize_t got =
      ::recv(connection->descriptor, readBuffer_.data(), readBuffer_.size(), MSG_DONTWAIT);
  if (got > 0) {
    // The arrival is copied: handling it may end connections and read others into the buffer.
    const std::vector<uint8_t> bytes(readBuffer_.begin(), readBuffer_.begin() + got);
    onArrival(*connection, bytes);
    return heldConnection(id) != nullptr;
  }
  if (got < 0 && errno == EINTR)
    return true;
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
    return false;
  const std::string why = got == 0 || errno == ECONNRESET ? Cp936<"对方已关闭连接">()
                                                          : Utf8ToCp936(std::strerror(errno));
  endConnection(id, DeviceEvent::Gone, why);
  return false;
}

void TcpServerLine::onArrival(Connection &connection, std::span<const uint8_t> bytes) {
  connection.lastHeard = SteadyClock::now();
  connection.info.lastSeen = SystemClock::now();
  const int64_t id = connection.info.id;
  if (takeRegistration(connection, bytes))
    return;
  if (options_.registration == Registration::Prefix && startsWith(bytes, connection.idBytes))
    bytes = bytes.subspan(connection.idBytes.size());
  bytes = takeHeartbeats(connection, bytes);
  if (bytes.empty() || heldConnection(id) == nullptr)
    return;
  if (isExchangeConnection(id) || !isWaiting()) {
    takeArrival(bytes);
    return;
  }
  // Another device spoke while this one's answer is awaited: shown, never taken as the answer.
  log_.appendLine(connectionText(connection) + Cp936<" 发来: ">() + BytesToHexText(bytes));
}

bool TcpServerLine::takeRegistration(Connection &connection, std::span<const uint8_t> bytes) {
  if (connection.gathering) {
    // The rest of a registration split on the way; a frame or a heartbeat is no part of it.
    if (UnwrapFrame(framing(), bytes) ||
        CutHeartbeats(bytes, options_.heartbeat).lead == bytes.size())
      return false;
    connection.idBytes.insert(connection.idBytes.end(), bytes.begin(), bytes.end());
    return true;
  }
  const bool first = !connection.firstSeen;
  connection.firstSeen = true;
  if (!first || options_.registration == Registration::None ||
      SteadyClock::now() - connection.connectedSteady > DialInOptions::kRegistrationWindow)
    return false;
  if (CutHeartbeats(bytes, options_.heartbeat).lead == bytes.size() && !options_.heartbeat.empty())
    return false;
  if (UnwrapFrame(framing(), bytes))
    return false;
  // What an exchange with this device waits for is its answer, whatever it looks like.
  if (isWaiting() && exchangeConnection_ == connection.info.id &&
      progressWith(bytes) != AnswerProgress::NotAnswer)
    return false;
  connection.idBytes.assign(bytes.begin(), bytes.end());
  connection.gathering = true;
  const int64_t id = connection.info.id;
  QTimer::singleShot(DialInOptions::kRegistrationGather, connection.readable.get(),
                     [this, id] { finishRegistration(id); });
  return true;
}

void TcpServerLine::finishRegistration(int64_t id) {
  Connection *connection = heldConnection(id);
  if (connection == nullptr || !connection->gathering)
    return;
  connection->gathering = false;
  connection->registered = true;
  connection->info.device = DeviceIdText(connection->idBytes);
  const std::string device = connection->info.device;
  // The device dialled again: its old link is most likely dead, and the new one is the device.
  std::vector<int64_t> older;
  for (const auto &[heldId, held] : held_)
    if (heldId != id && held->info.device == device)
      older.push_back(heldId);
  for (const int64_t olderId : older)
    endConnection(olderId, DeviceEvent::Replaced,
                  Cp936<"设备重新连接，断开旧连接: ">() + connectionText(*held_.at(olderId)));
  std::erase_if(ended_, [&device](const DialInConnection &gone) { return gone.device == device; });
  log_.appendLine(Cp936<"设备注册: ">() + connectionText(*connection));
  tell(DeviceEvent::Registered, connection->info);
}

std::span<const uint8_t> TcpServerLine::takeHeartbeats(Connection &connection,
                                                       std::span<const uint8_t> bytes) {
  if (options_.heartbeat.empty())
    return bytes;
  const bool answerAwaited = isWaiting() && exchangeConnection_ == connection.info.id;
  const auto isWhole = [this](std::span<const uint8_t> rest) { return completesAnswer(rest); };
  const HeartbeatCut cut =
      CutHeartbeats(bytes, options_.heartbeat,
                    answerAwaited ? isWhole : std::function<bool(std::span<const uint8_t>)>());
  if (cut.count == 0)
    return bytes;
  connection.info.heartbeats += static_cast<int64_t>(cut.count);
  if (options_.logHeartbeats)
    log_.appendLine(Cp936<"心跳包: ">() + connectionText(connection) + " " +
                    BytesToHexText(options_.heartbeat) +
                    (cut.count > 1 ? " x" + std::to_string(cut.count) : std::string()));
  tell(DeviceEvent::Heartbeat, connection.info);
  return bytes.subspan(cut.lead, bytes.size() - cut.lead - cut.trail);
}

void TcpServerLine::checkSilence() {
  if (options_.heartbeatTimeoutSeconds <= 0)
    return;
  const auto limit = std::chrono::seconds(options_.heartbeatTimeoutSeconds);
  const auto now = SteadyClock::now();
  std::vector<int64_t> silent;
  for (const auto &[id, connection] : held_)
    if (now - connection->lastHeard >= limit)
      silent.push_back(id);
  for (const int64_t id : silent)
    endConnection(id, DeviceEvent::Offline,
                  Cp936<"心跳超时，断开连接: ">() + connectionText(*held_.at(id)));
}

void TcpServerLine::endConnection(int64_t id, DeviceEvent event, const std::string &why) {
  const auto found = held_.find(id);
  if (found == held_.end())
    return;
  std::unique_ptr<Connection> connection = std::move(found->second);
  held_.erase(found);
  // Ending may happen inside the notifier's own signal: it goes once that has returned.
  connection->readable->setEnabled(false);
  connection->readable.release()->deleteLater();
  ::close(connection->descriptor);
  connection->info.online = false;
  ended_.push_back(connection->info);
  if (ended_.size() > kOfflineKept)
    ended_.erase(ended_.begin());
  const bool wasExchanged = exchangeConnection_ == id;
  if (wasExchanged)
    markDone();
  if (!stopping_) {
    if (event == DeviceEvent::Gone) {
      const std::string reason =
          Cp936<"TCP连接已断开: ">() + connection->peerText + " (" + why + ")";
      // The device frames went to is lost; any other leaving is told in the log alone.
      if (wasExchanged || held_.empty())
        reportLost(reason);
      else
        log_.appendLine(reason);
    } else {
      log_.appendLine(why);
    }
  }
  tell(event, connection->info);
  if (event == DeviceEvent::Offline)
    tell(DeviceEvent::Gone, connection->info);
}

void TcpServerLine::tell(DeviceEvent event, const DialInConnection &connection) {
  if (deviceHandler_)
    deviceHandler_(event, connection);
}

std::vector<DialInConnection> TcpServerLine::connections() const {
  std::vector<DialInConnection> all = ended_;
  all.reserve(ended_.size() + held_.size());
  for (const auto &[id, connection] : held_)
    all.push_back(connection->info);
  std::sort(all.begin(), all.end(),
            [](const DialInConnection &left, const DialInConnection &right) {
              return left.id < right.id;
            });
  return all;
}

std::optional<int64_t> TcpServerLine::connectionOfDevice(std::string_view device) const {
  // The newest link of the device, should two be held for a moment.
  for (auto it = held_.rbegin(); it != held_.rend(); ++it)
    if (!device.empty() && it->second->info.device == device)
      return it->first;
  return std::nullopt;
}

bool TcpServerLine::disconnect(int64_t connectionId) {
  Connection *connection = heldConnection(connectionId);
  if (connection == nullptr)
    return false;
  endConnection(connectionId, DeviceEvent::Gone,
                Cp936<"已断开连接: ">() + connectionText(*connection));
  return true;
}

std::optional<std::string> TcpServerLine::exchangeWithDevice(std::string_view device,
                                                             std::string_view command) {
  const std::optional<int64_t> id = connectionOfDevice(device);
  if (!id)
    return std::nullopt;
  aimed_ = id;
  std::string answer = exchange(command);
  aimed_.reset();
  return answer;
}

void TcpServerLine::drainInput() {
  // Reading what the system holds may find the connection closed: the waiting exchange then ends
  // with what came.
  const int64_t target = stopping_ ? exchangeConnection_ : targetId();
  while (readOnce(target)) {
  }
}

// A frame goes out in one write on the connection's descriptor.
bool TcpServerLine::transmit(std::span<const uint8_t> bytes) {
  const int64_t id = targetId();
  aimed_.reset();
  Connection *connection = heldConnection(id);
  if (!server_ || connection == nullptr)
    return false;
  if (!WriteAllBytes(connection->descriptor, bytes, kWriteTimeoutMilliseconds,
                     DescriptorKind::Socket)) {
    endConnection(id, DeviceEvent::Gone, Utf8ToCp936(std::strerror(errno)));
    return false;
  }
  exchangeConnection_ = id;
  return true;
}

} // namespace telvaro
