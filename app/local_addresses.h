// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace telvaro {

// The host's own IPv4 addresses in dotted form, in the order the network interfaces list them; the
// loopback address only when the host has no other.
std::vector<std::string> ListLocalAddresses();

} // namespace telvaro
