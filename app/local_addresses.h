// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace telvaro {

// The host's own addresses, IPv4 (dotted) before IPv6, each family in the order the network
// interfaces list them; the loopback addresses only when the host has no other.
std::vector<std::string> ListLocalAddresses();

} // namespace telvaro
