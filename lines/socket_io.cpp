// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/socket_io.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>

namespace telvaro {

// Stateless helpers for TCP lines: a byte view, keep-alive set on an already open descriptor, the
// process's descriptor limit, and endpoint text for logs.
std::span<const uint8_t> BytesOf(const QByteArray &bytes) {
  // The span borrows the array's storage, so it dangles once the array is changed or destroyed.
  return {reinterpret_cast<const uint8_t *>(bytes.constData()), static_cast<size_t>(bytes.size())};
}

void EnableKeepAlive(int descriptor) {
  // Results are dropped: an option the system refuses leaves the others in force.
  const auto set = [descriptor](int level, int option, int value) {
    ::setsockopt(descriptor, level, option, &value, sizeof value);
  };
  set(SOL_SOCKET, SO_KEEPALIVE, 1);
  set(IPPROTO_TCP, TCP_KEEPIDLE, KeepAlive::kIdleSeconds);
  set(IPPROTO_TCP, TCP_KEEPINTVL, KeepAlive::kIntervalSeconds);
  set(IPPROTO_TCP, TCP_KEEPCNT, KeepAlive::kProbes);
  set(IPPROTO_TCP, TCP_USER_TIMEOUT, KeepAlive::kUserTimeoutMilliseconds);
}

void RaiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
    return;
  // Raising the soft limit up to the hard one needs no privilege.
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

std::string EndpointText(std::string_view host, uint16_t port) {
  // Only an IPv6 address contains a colon: "::1" with 502 gives "[::1]:502".
  const bool bracket = host.find(':') != std::string_view::npos;
  return (bracket ? "[" + std::string(host) + "]" : std::string(host)) + ":" + std::to_string(port);
}

} // namespace telvaro
