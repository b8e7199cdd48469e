// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/descriptor_write.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace telvaro {

namespace {

// Writes a whole span through a descriptor, carrying on after short writes and waiting with poll
// while the descriptor is full.
ssize_t writeSome(int descriptor, std::span<const uint8_t> bytes, DescriptorKind kind) {
  if (kind == DescriptorKind::Socket)
    return ::send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  return ::write(descriptor, bytes.data(), bytes.size());
}

} // namespace

bool WriteAllBytes(int descriptor, std::span<const uint8_t> bytes, int timeoutMs,
                   DescriptorKind kind) {
  while (!bytes.empty()) {
    const ssize_t written = writeSome(descriptor, bytes, kind);
    if (written >= 0) {
      // Only the accepted bytes are dropped: 3 of 8 taken leaves 5 for the next round.
      bytes = bytes.subspan(static_cast<size_t>(written));
      continue;
    }
    if (errno == EINTR)
      continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK)
      return false;
    pollfd writable{descriptor, POLLOUT, 0};
    // The timeout applies to each wait afresh, not to the call as a whole.
    if (::poll(&writable, 1, timeoutMs) <= 0)
      return false;
  }
  return true;
}

} // namespace telvaro
