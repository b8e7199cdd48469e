// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace telvaro {

// The serial devices of the system in the order port numbers count them: USB adapters (ttyUSB*)
// first, then ttyACM*, then ttyS*, each by its number; other names are left out.
std::vector<std::string> OrderSerialDevices(std::vector<std::string> devicePaths);

// The device that port number `portNumber` opens: the path given for it in `overrides` (the
// ComN entries of the settings file) when there is one, else the portNumber-th device of
// `orderedDevices` (1 is the first). Empty when there is none.
std::string SerialDevicePath(int portNumber, const std::map<int, std::string> &overrides,
                             const std::vector<std::string> &orderedDevices);

// The system's serial devices as OrderSerialDevices orders them.
std::vector<std::string> SystemSerialDevices();

} // namespace telvaro
