#pragma once

#include <chrono>
#include <string>

namespace telvaro {

// A moment as ISO 8601 in local time with milliseconds and the offset from UTC:
// "2024-05-06T14:05:09.123+08:00" (never "Z", so that every row has the same form).
std::string IsoTimestamp(std::chrono::system_clock::time_point moment);

} // namespace telvaro
