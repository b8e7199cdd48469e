#include "lines/socket_io.h"

namespace telvaro {

namespace {
constexpr int kWriteStepMilliseconds = 1000;
}

bool WriteAll(QAbstractSocket &socket, std::span<const uint8_t> bytes) {
  if (socket.state() != QAbstractSocket::ConnectedState)
    return false;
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

} // namespace telvaro
