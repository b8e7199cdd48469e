// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scripts/trend_series.h"

#include <cstdint>
#include <vector>

namespace telvaro {

// A point of a line as drawn; a NaN value breaks the line there.
struct TrendPoint {
  int64_t timeMs = 0;
  double value = 0;
};

// A stretch of time, both ends included.
struct TimeRange {
  int64_t startMs = 0;
  int64_t endMs = 0;
};

// What of a series the chart draws over `range` on `columns` pixel columns: in each column the
// smallest and the largest value, in the order they came, so that a spike of one sample among
// thousands still shows; a break before them when the column starts with a gap and after them
// when a gap follows a value in it. The samples just outside the range come along unreduced, so
// that the line runs on to the edges. What reaches the chart follows the columns, not the
// history: at most two values and two breaks a column, however many samples it covers.
std::vector<TrendPoint> ReduceToColumns(const TrendSeries &series, TimeRange range, int columns);

} // namespace telvaro
