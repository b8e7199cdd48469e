// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripts/trend_history.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace telvaro {

double TrendValueOf(std::string_view text) {
  constexpr double kNoNumber = std::numeric_limits<double>::quiet_NaN();
  double value = 0;
  const char *end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value))
    return kNoNumber;
  return value;
}

void TrendHistory::add(const PollResult &result) {
  add(ScriptNameOf(result),
      std::chrono::duration_cast<std::chrono::milliseconds>(result.time.time_since_epoch()).count(),
      result.value);
}

void TrendHistory::add(std::string_view name, int64_t timeMs, std::string_view value) {
  const double number = TrendValueOf(value);
  seriesNamed(name).samples.append(std::isnan(number) ? TrendSample::gap(timeMs, reasonIndex(value))
                                                      : TrendSample{timeMs, number});
  ++revision_;
}

TrendHistory::Series &TrendHistory::seriesNamed(std::string_view name) {
  // A handful of scripts: a walk is quicker than a map and keeps the first-polled order.
  for (Series &series : series_)
    if (series.name == name)
      return series;
  return series_.emplace_back(Series{std::string(name), TrendSeries(maxPoints_, maxSpanMs_)});
}

uint32_t TrendHistory::reasonIndex(std::string_view text) {
  // The reasons are the few check messages; a device that says something new every time would
  // grow this list, so it is bounded and the rare overflow shares the last entry.
  constexpr size_t kMaxReasons = 1024;
  const auto found = std::find(reasons_.begin(), reasons_.end(), text);
  if (found != reasons_.end())
    return static_cast<uint32_t>(found - reasons_.begin());
  if (reasons_.size() == kMaxReasons)
    return static_cast<uint32_t>(kMaxReasons - 1);
  reasons_.emplace_back(text);
  return static_cast<uint32_t>(reasons_.size() - 1);
}

} // namespace telvaro
