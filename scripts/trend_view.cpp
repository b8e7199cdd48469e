// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripts/trend_view.h"

#include "scripts/trend_csv.h"

#include <algorithm>
#include <cmath>

namespace telvaro {

// Computes what the trend chart shows: a time range for a span or a wheel turn, a value range for
// its lines, and the texts at the pointer. The functions share no state and return new values.
// ReadoutAt relies on the series' time order, as it searches through nearest.
TimeRange SpanRange(TrendSpan span, int64_t earliestMs, int64_t latestMs) {
  constexpr int64_t kMinute = 60'000;
  int64_t width = 0;
  switch (span) {
  case TrendSpan::OneMinute:
    width = kMinute;
    break;
  case TrendSpan::TenMinutes:
    width = 10 * kMinute;
    break;
  case TrendSpan::OneHour:
    width = 60 * kMinute;
    break;
  case TrendSpan::OneDay:
    width = 24 * 60 * kMinute;
    break;
  case TrendSpan::All:
    width = latestMs - earliestMs;
    break;
  }
  width = std::max<int64_t>(width, 1000);
  return {latestMs - width, latestMs};
}

TimeRange ZoomAround(TimeRange range, int64_t anchorMs, double factor) {
  constexpr double kNarrowestMs = 100;
  const double width = static_cast<double>(range.endMs - range.startMs);
  const double newWidth = std::max(kNarrowestMs, width * factor);
  // Range 0 to 1000, anchor 250, factor 0.5: share 0.25 and new width 500 give 125 to 625, with
  // the anchor still a quarter in. An anchor outside the range is clamped to share 0 or 1 and
  // becomes an edge of the new range.
  const double share =
      width > 0 ? std::clamp(static_cast<double>(anchorMs - range.startMs) / width, 0.0, 1.0) : 0.5;
  const auto start =
      static_cast<int64_t>(std::llround(static_cast<double>(anchorMs) - share * newWidth));
  return {start, start + static_cast<int64_t>(std::llround(newWidth))};
}

std::optional<ValueRange> AutoValueRange(const std::vector<std::vector<TrendPoint>> &lines) {
  std::optional<ValueRange> range;
  for (const auto &line : lines)
    for (const TrendPoint &point : line) {
      // A NaN that seeded the range would stay, since comparisons with it are false.
      if (std::isnan(point.value))
        continue;
      if (!range)
        range = ValueRange{point.value, point.value};
      range->low = std::min(range->low, point.value);
      range->high = std::max(range->high, point.value);
    }
  if (!range)
    return range;
  const double height = range->high - range->low;
  // A flat line sits in the middle of a band a tenth of its size (or 1 around zero).
  const double margin = height > 0 ? height * 0.05 : std::max(1.0, std::abs(range->low) * 0.05);
  // Values 10 to 30 give 9 to 31; a flat 200 gives 190 to 210, a flat 5 gives 4 to 6.
  return ValueRange{range->low - margin, range->high + margin};
}

std::vector<ReadoutEntry> ReadoutAt(const TrendHistory &history,
                                    const std::vector<size_t> &shownSeries, int64_t timeMs,
                                    int64_t reachMs) {
  std::vector<ReadoutEntry> entries;
  for (size_t index : shownSeries) {
    if (index >= history.series().size())
      continue;
    const TrendSeries &samples = history.series()[index].samples;
    const size_t at = samples.nearest(timeMs);
    // An empty series yields size(), so that test must come before the indexing.
    if (at == samples.size() || std::abs(samples[at].timeMs - timeMs) > reachMs)
      continue;
    const TrendSample &sample = samples[at];
    const bool gap = std::isnan(sample.value);
    entries.push_back({index, sample.timeMs,
                       gap ? history.reason(sample.reason()) : NumberText(sample.value), gap});
  }
  return entries;
}

} // namespace telvaro
