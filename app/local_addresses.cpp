// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/local_addresses.h"

#include <QNetworkInterface>

#include <algorithm>

namespace telvaro {

// Sorts the addresses of interfaces that are up into three lists, then returns IPv4 followed by
// IPv6, or the loopback list when both are empty.
std::vector<std::string> ListLocalAddresses() {
  std::vector<std::string> ipv4;
  std::vector<std::string> ipv6;
  std::vector<std::string> loopback;
  for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
    if (!interface.flags().testFlag(QNetworkInterface::IsUp))
      continue;
    for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
      const QHostAddress address = entry.ip();
      const auto family = address.protocol();
      if (family != QAbstractSocket::IPv4Protocol && family != QAbstractSocket::IPv6Protocol)
        continue;
      // A link-local IPv6 address carries its interface ("fe80::1%eth0"), without which it
      // cannot be listened on.
      const std::string text = address.toString().toStdString();
      if (address.isLoopback())
        loopback.push_back(text);
      else
        (family == QAbstractSocket::IPv4Protocol ? ipv4 : ipv6).push_back(text);
    }
  }
  if (ipv4.empty() && ipv6.empty()) {
    // 127.0.0.1 before ::1, as the other addresses go.
    std::stable_partition(loopback.begin(), loopback.end(),
                          [](const std::string &text) { return text.find(':') == text.npos; });
    return loopback;
  }
  ipv4.insert(ipv4.end(), ipv6.begin(), ipv6.end());
  return ipv4;
}

} // namespace telvaro
