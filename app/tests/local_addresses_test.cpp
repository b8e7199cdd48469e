// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/local_addresses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace telvaro {
namespace {

// Checks ListLocalAddresses against a second reading of the same host, taken straight from
// getifaddrs. hostAddresses sorts the interfaces that are up into IPv4, IPv6 and loopback lists,
// and the test compares these with what the function under test returns. The order within a family
// is left open, so both sides go through sorted first; only the boundary between the families is
// checked.
struct HostAddresses {
  std::vector<std::string> ipv4;
  std::vector<std::string> ipv6;
  std::vector<std::string> loopback;
};

// The host's addresses as the system's own interface list gives them, without Qt: a link-local
// IPv6 address carries its interface's name, as it must to be listened on.
HostAddresses hostAddresses() {
  HostAddresses found;
  ifaddrs *list = nullptr;
  if (::getifaddrs(&list) != 0)
    return found;
  for (const ifaddrs *entry = list; entry != nullptr; entry = entry->ifa_next) {
    // getifaddrs may give an entry without an address, so the null check has to come before
    // sa_family is read.
    if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0)
      continue;
    char text[INET6_ADDRSTRLEN] = {};
    const int family = entry->ifa_addr->sa_family;
    if (family == AF_INET) {
      ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(entry->ifa_addr)->sin_addr, text,
                  sizeof text);
    } else if (family == AF_INET6) {
      const in6_addr &address = reinterpret_cast<const sockaddr_in6 *>(entry->ifa_addr)->sin6_addr;
      ::inet_ntop(AF_INET6, &address, text, sizeof text);
      // Such an address is stored as, for example, "fe80::1%eth0", and the continue keeps it from
      // being added again below without its interface.
      if (IN6_IS_ADDR_LINKLOCAL(&address)) {
        found.ipv6.push_back(std::string(text) + "%" + entry->ifa_name);
        continue;
      }
    } else {
      continue;
    }
    if ((entry->ifa_flags & IFF_LOOPBACK) != 0)
      found.loopback.push_back(text);
    else
      (family == AF_INET ? found.ipv4 : found.ipv6).push_back(text);
  }
  ::freeifaddrs(list);
  return found;
}

std::vector<std::string> sorted(std::vector<std::string> texts) {
  std::sort(texts.begin(), texts.end());
  return texts;
}

TEST(ListLocalAddresses, IPv4AddressesComeFirstThenIPv6OnesLoopbackOnlyWhenAlone) {
  const HostAddresses host = hostAddresses();
  const std::vector<std::string> listed = ListLocalAddresses();
  if (host.ipv4.empty() && host.ipv6.empty()) {
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.front(), "127.0.0.1");
    EXPECT_EQ(sorted(listed), sorted(host.loopback));
    return;
  }
  ASSERT_EQ(listed.size(), host.ipv4.size() + host.ipv6.size());
  // With two IPv4 and three IPv6 addresses this points at index 2. The size assertion above ends
  // the test on a mismatch, so the iterator cannot run past the end.
  const auto firstIpv6 = listed.begin() + static_cast<std::ptrdiff_t>(host.ipv4.size());
  EXPECT_EQ(sorted({listed.begin(), firstIpv6}), sorted(host.ipv4));
  EXPECT_EQ(sorted({firstIpv6, listed.end()}), sorted(host.ipv6));
}

} // namespace
} // namespace telvaro
