// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scripts/poll_result.h"
#include "scripts/trend_series.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace telvaro {

// The polled values of every script since polling began, for the trend chart: one series per
// script, in the order the scripts were first polled. Filled whether or not a chart is open, so
// that a chart opened late shows what came before.
class TrendHistory {
public:
  struct Series {
    std::string name; // the script's name, as the file system spells it
    TrendSeries samples;
  };

  explicit TrendHistory(size_t maxPoints = kTrendMaxPoints, int64_t maxSpanMs = kTrendMaxSpanMs)
      : maxPoints_(maxPoints), maxSpanMs_(maxSpanMs) {}

  void add(const PollResult &result);
  // `value` is the text the script list shows (code page 936): a number, or why there is none.
  void add(std::string_view name, int64_t timeMs, std::string_view value);

  // Stable: a series, once made, stays at its index.
  const std::deque<Series> &series() const { return series_; }
  // Why a gap is a gap (code page 936).
  const std::string &reason(uint32_t index) const { return reasons_[index]; }
  // Counts every sample added, so that a view sees whether anything came since it last looked.
  uint64_t revision() const { return revision_; }

private:
  Series &seriesNamed(std::string_view name);
  uint32_t reasonIndex(std::string_view text);

  size_t maxPoints_;
  int64_t maxSpanMs_;
  std::deque<Series> series_;
  std::vector<std::string> reasons_;
  uint64_t revision_ = 0;
};

// The number a value text holds, or NaN when it is not wholly a finite number.
double TrendValueOf(std::string_view text);

} // namespace telvaro
