#include "lines/socket_io.h"

#include "lines/answer_rule.h"
#include "lines/exchange.h"

#include <QVariant>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace telvaro {

namespace {

constexpr int kWriteStepMilliseconds = 1000;

#ifdef Q_OS_UNIX
// Hands what the system takes at once straight to it. Qt's own write path switches the socket's
// write notifier on and off again for every frame, and each switch wakes the event dispatcher (a
// write and, later, a read on its wake-up descriptor): more than the whole send costs otherwise.
// False when the connection is broken.
bool sendDirectly(QAbstractSocket &socket, std::span<const uint8_t> &bytes) {
  if (socket.bytesToWrite() > 0)
    return true; // earlier bytes still wait in Qt's buffer; these must go after them
  const ssize_t sent = ::send(static_cast<int>(socket.socketDescriptor()), bytes.data(),
                              bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (sent < 0)
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  bytes = bytes.subspan(static_cast<size_t>(sent));
  return true;
}
#endif

} // namespace

bool WriteAll(QAbstractSocket &socket, std::span<const uint8_t> bytes) {
  if (socket.state() != QAbstractSocket::ConnectedState)
    return false;
#ifdef Q_OS_UNIX
  if (!sendDirectly(socket, bytes))
    return false;
#endif
  if (bytes.empty())
    return true;
  const auto size = static_cast<qint64>(bytes.size());
  if (socket.write(reinterpret_cast<const char *>(bytes.data()), size) != size)
    return false;
  socket.flush();
  while (socket.bytesToWrite() > 0) {
    if (!socket.waitForBytesWritten(kWriteStepMilliseconds))
      return false;
  }
  return socket.state() == QAbstractSocket::ConnectedState;
}

bool TakeArrival(std::span<const uint8_t> arrival, std::span<const uint8_t> request,
                 std::vector<uint8_t> &pending, std::string &answer) {
  if (arrival.empty())
    return false;
  pending.insert(pending.end(), arrival.begin(), arrival.end());
  if (ClassifyAnswer(request, pending) == AnswerProgress::Incomplete)
    return false;
  answer = BytesToHexText(pending);
  pending.clear();
  return true;
}

std::span<const uint8_t> BytesOf(const QByteArray &bytes) {
  return {reinterpret_cast<const uint8_t *>(bytes.constData()), static_cast<size_t>(bytes.size())};
}

void TakeLastBytes(std::span<const uint8_t> rest, std::vector<uint8_t> &pending, AnswerSlot &slot) {
  pending.insert(pending.end(), rest.begin(), rest.end());
  if (slot.done)
    return;
  slot.answer = BytesToHexText(pending);
  pending.clear();
}

void EnableKeepAlive(int descriptor) {
  const auto set = [descriptor](int level, int option, int value) {
    ::setsockopt(descriptor, level, option, &value, sizeof value);
  };
  set(SOL_SOCKET, SO_KEEPALIVE, 1);
  set(IPPROTO_TCP, TCP_KEEPIDLE, KeepAlive::kIdleSeconds);
  set(IPPROTO_TCP, TCP_KEEPINTVL, KeepAlive::kIntervalSeconds);
  set(IPPROTO_TCP, TCP_KEEPCNT, KeepAlive::kProbes);
}

} // namespace telvaro
