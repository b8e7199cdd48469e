// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>

namespace telvaro {

// A moment as ISO 8601 in local time with milliseconds and the offset from UTC:
// "2024-05-06T14:05:09.123+08:00" (never "Z", so that every row has the same form).
std::string IsoTimestamp(std::chrono::system_clock::time_point moment);

// Writes IsoTimestamp's text for one row after another. Rows come many to the second, so the
// local calendar time and offset are worked out once a second and only the milliseconds per row.
class IsoTimestamps {
public:
  std::string text(std::chrono::system_clock::time_point moment);

private:
  int64_t second_ = std::numeric_limits<int64_t>::min();
  // "2024-05-06T14:05:09." and "+08:00" of that second.
  std::string date_;
  std::string offset_;
};

} // namespace telvaro
