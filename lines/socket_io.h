// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace telvaro {

// The bytes of a Qt byte array, without a copy.
std::span<const uint8_t> BytesOf(const QByteArray &bytes);

// A peer that vanishes without closing (a modem that loses its link) would otherwise hold the
// connection for hours. Probes start after 10 s of silence and go every 5 s; after 3 unanswered
// ones the system drops the connection: a dead peer is gone within about 25 s. A live device
// answers the probes and keeps its connection however long it stays quiet. Probes never go while
// sent data waits for its acknowledgement, which is always the case under polling: the user
// timeout drops a connection whose data has gone unacknowledged as long.
struct KeepAlive {
  static constexpr int kIdleSeconds = 10;
  static constexpr int kIntervalSeconds = 5;
  static constexpr int kProbes = 3;
  static constexpr int kUserTimeoutMilliseconds = 25000;
};
void EnableKeepAlive(int descriptor);

// Lets the process hold as many descriptors as the system allows it (the soft limit up to the hard
// one): a server line holds a connection per device.
void RaiseOpenFileLimit();

// "host:port", an IPv6 address in brackets so that its own colons do not read as the port's.
std::string EndpointText(std::string_view host, uint16_t port);

} // namespace telvaro
