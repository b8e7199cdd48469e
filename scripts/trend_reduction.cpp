// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripts/trend_reduction.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace telvaro {

namespace {

constexpr double kBreak = std::numeric_limits<double>::quiet_NaN();

// Collects the points of one pixel column as the samples pass through it.
class Column {
public:
  void add(const TrendSample &sample) {
    if (std::isnan(sample.value)) {
      if (!hasValue_ && !startsWithGap_ && !seenAny_)
        startsWithGap_ = sample.timeMs;
      else if (hasValue_ && !gapAfterValue_)
        gapAfterValue_ = sample.timeMs;
      seenAny_ = true;
      return;
    }
    seenAny_ = true;
    if (!hasValue_ || sample.value < low_.value)
      low_ = {sample.timeMs, sample.value};
    if (!hasValue_ || sample.value > high_.value)
      high_ = {sample.timeMs, sample.value};
    hasValue_ = true;
  }

  void flushInto(std::vector<TrendPoint> &out) {
    if (startsWithGap_)
      addBreak(out, *startsWithGap_);
    if (hasValue_) {
      const bool lowFirst = low_.timeMs <= high_.timeMs;
      out.push_back(lowFirst ? low_ : high_);
      if (low_.timeMs != high_.timeMs || low_.value != high_.value)
        out.push_back(lowFirst ? high_ : low_);
    }
    if (gapAfterValue_)
      addBreak(out, *gapAfterValue_);
    *this = Column();
  }

  static void addBreak(std::vector<TrendPoint> &out, int64_t timeMs) {
    // One break is enough however many gaps follow each other.
    if (!out.empty() && std::isnan(out.back().value))
      return;
    out.push_back({timeMs, kBreak});
  }

private:
  bool seenAny_ = false;
  bool hasValue_ = false;
  TrendPoint low_;
  TrendPoint high_;
  std::optional<int64_t> startsWithGap_;
  std::optional<int64_t> gapAfterValue_;
};

void addAsIs(std::vector<TrendPoint> &out, const TrendSample &sample) {
  if (std::isnan(sample.value))
    Column::addBreak(out, sample.timeMs);
  else
    out.push_back({sample.timeMs, sample.value});
}

} // namespace

std::vector<TrendPoint> ReduceToColumns(const TrendSeries &series, TimeRange range, int columns) {
  std::vector<TrendPoint> out;
  if (columns <= 0 || range.endMs < range.startMs || series.empty())
    return out;
  const size_t first = series.firstAtOrAfter(range.startMs);
  const size_t end = series.firstAtOrAfter(range.endMs + 1);
  if (first > 0)
    addAsIs(out, series[first - 1]);
  // Whole milliseconds over at least one: a range of a single moment is one column.
  const double msPerColumn = (static_cast<double>(range.endMs - range.startMs) + 1) / columns;
  Column column;
  // The column is worked out only where a sample crosses into the next one, not for each sample.
  int64_t nextColumnMs = std::numeric_limits<int64_t>::min();
  series.forEach(first, end, [&](const TrendSample &sample) {
    if (sample.timeMs >= nextColumnMs) {
      column.flushInto(out);
      const int index = std::min(
          columns - 1,
          static_cast<int>(static_cast<double>(sample.timeMs - range.startMs) / msPerColumn));
      nextColumnMs =
          index == columns - 1
              ? std::numeric_limits<int64_t>::max()
              : range.startMs + static_cast<int64_t>(std::ceil((index + 1) * msPerColumn));
    }
    column.add(sample);
  });
  column.flushInto(out);
  if (end < series.size())
    addAsIs(out, series[end]);
  return out;
}

} // namespace telvaro
