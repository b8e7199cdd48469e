// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/serial_ports.h"

#include <QSerialPortInfo>

#include <algorithm>
#include <array>
#include <optional>

namespace telvaro {

namespace {

// Maps port numbers to device paths. The system's ports are filtered and sorted by rankOf, and
// SerialDevicePath then uses the port number as a position in that list unless an override names a
// path. A family's index in this array is its sort rank, so reordering the entries renumbers the
// ports.
constexpr std::array<std::string_view, 3> kFamilies = {"ttyUSB", "ttyACM", "ttyS"};

struct DeviceRank {
  size_t family;
  unsigned long number;
};

// Where a device path sorts, or nothing for names outside the three families.
std::optional<DeviceRank> rankOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (size_t family = 0; family < kFamilies.size(); ++family) {
    if (!name.starts_with(kFamilies[family]))
      continue;
    const std::string_view digits = name.substr(kFamilies[family].size());
    // At most nine digits keeps the value within 999999999, which fits an unsigned long, so
    // std::stoul cannot throw.
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    return DeviceRank{family, std::stoul(std::string(digits))};
  }
  return std::nullopt;
}

} // namespace

std::vector<std::string> OrderSerialDevices(std::vector<std::string> devicePaths) {
  // The erase must come before the sort, whose comparator dereferences rankOf without checking it.
  std::erase_if(devicePaths, [](const std::string &path) { return !rankOf(path); });
  std::sort(devicePaths.begin(), devicePaths.end(), [](const std::string &a, const std::string &b) {
    const DeviceRank ra = *rankOf(a);
    const DeviceRank rb = *rankOf(b);
    // Numbers compare as integers, so ttyUSB2 sorts before ttyUSB10.
    return ra.family != rb.family ? ra.family < rb.family : ra.number < rb.number;
  });
  return devicePaths;
}

std::string SerialDevicePath(int portNumber, const std::map<int, std::string> &overrides,
                             const std::vector<std::string> &orderedDevices) {
  // An override wins even for a number outside the list, such as 0.
  if (const auto given = overrides.find(portNumber); given != overrides.end())
    return given->second;
  // Testing for less than 1 first keeps a negative number from becoming a huge size_t.
  if (portNumber < 1 || static_cast<size_t>(portNumber) > orderedDevices.size())
    return {};
  return orderedDevices[static_cast<size_t>(portNumber) - 1];
}

std::vector<std::string> SystemSerialDevices() {
  std::vector<std::string> paths;
  for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
    paths.push_back(info.systemLocation().toStdString());
  return OrderSerialDevices(std::move(paths));
}

} // namespace telvaro
