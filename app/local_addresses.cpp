// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/local_addresses.h"

#include <QNetworkInterface>

namespace telvaro {

std::vector<std::string> ListLocalAddresses() {
  std::vector<std::string> addresses;
  std::vector<std::string> loopback;
  for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
    if (!interface.flags().testFlag(QNetworkInterface::IsUp))
      continue;
    for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
      const QHostAddress address = entry.ip();
      if (address.protocol() != QAbstractSocket::IPv4Protocol)
        continue;
      (address.isLoopback() ? loopback : addresses).push_back(address.toString().toStdString());
    }
  }
  return addresses.empty() ? loopback : addresses;
}

} // namespace telvaro
