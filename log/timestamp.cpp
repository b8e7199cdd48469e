// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/timestamp.h"

#include <cstdio>
#include <ctime>

namespace telvaro {

// Splits a moment into whole seconds and a rest of 0 to 999 milliseconds, and joins the cached
// date and offset around the three digits of the rest. The cache is rebuilt whenever the second
// differs from the last one, also when time runs backwards. Calls change that cache, so threads
// must not share one object without a lock.
std::string IsoTimestamps::text(std::chrono::system_clock::time_point moment) {
  using namespace std::chrono;
  const auto sinceEpoch = moment.time_since_epoch();
  // Floor, not truncation: a moment before 1970 must not round up into the next second.
  const auto seconds = floor<std::chrono::seconds>(sinceEpoch);
  const auto milliseconds =
      static_cast<int>(duration_cast<std::chrono::milliseconds>(sinceEpoch - seconds).count());
  if (seconds.count() != second_) {
    second_ = seconds.count();
    const std::time_t whole = second_;
    std::tm local{};
    localtime_r(&whole, &local);
    const long offsetMinutes = local.tm_gmtoff / 60;
    // The sign is written apart: -210 minutes would otherwise divide into -3 and -30, where
    // "-03:30" is wanted.
    const long offset = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    date_ = text;
    std::snprintf(text, sizeof text, "%c%02ld:%02ld", offsetMinutes < 0 ? '-' : '+', offset / 60,
                  offset % 60);
    offset_ = text;
  }
  std::string out;
  out.reserve(date_.size() + 3 + offset_.size());
  out += date_;
  out += static_cast<char>('0' + milliseconds / 100);
  out += static_cast<char>('0' + milliseconds / 10 % 10);
  out += static_cast<char>('0' + milliseconds % 10);
  out += offset_;
  return out;
}

std::string IsoTimestamp(std::chrono::system_clock::time_point moment) {
  // A new object has no cached second, so the text is worked out in full.
  return IsoTimestamps().text(moment);
}

} // namespace telvaro
