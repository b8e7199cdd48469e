#include "log/timestamp.h"

#include <cstdio>
#include <ctime>

namespace telvaro {

std::string IsoTimestamp(std::chrono::system_clock::time_point moment) {
  using namespace std::chrono;
  const auto sinceEpoch = moment.time_since_epoch();
  // Floor, not truncation: a moment before 1970 must not round up into the next second.
  const auto seconds = floor<std::chrono::seconds>(sinceEpoch);
  const auto milliseconds = duration_cast<std::chrono::milliseconds>(sinceEpoch - seconds).count();
  const std::time_t whole = seconds.count();
  std::tm local{};
  localtime_r(&whole, &local);
  const long offsetMinutes = local.tm_gmtoff / 60;
  const long offset = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, static_cast<int>(milliseconds), offsetMinutes < 0 ? '-' : '+',
                offset / 60, offset % 60);
  return text;
}

} // namespace telvaro
