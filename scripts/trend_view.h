// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scripts/trend_history.h"
#include "scripts/trend_reduction.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace telvaro {

// The time ranges the chart offers, newest at the right edge.
enum class TrendSpan { OneMinute, TenMinutes, OneHour, OneDay, All };

// The range a span shows when its right edge is `latestMs`; All reaches back to `earliestMs`.
// Never narrower than a second, so that one point still has room.
TimeRange SpanRange(TrendSpan span, int64_t earliestMs, int64_t latestMs);

// The range after a turn of the mouse wheel at `anchorMs`: `factor` below 1 zooms in, above 1
// out; the anchor keeps its place on the screen. Never narrower than 100 ms.
TimeRange ZoomAround(TimeRange range, int64_t anchorMs, double factor);

struct ValueRange {
  double low = 0;
  double high = 0;
};

// A value range that holds every value of the lines with a little room above and below; a flat
// line gets a band around it. None when there are no values.
std::optional<ValueRange> AutoValueRange(const std::vector<std::vector<TrendPoint>> &lines);

// What one series says at the pointer: its value as a number text, or why it has none there
// (code page 936).
struct ReadoutEntry {
  size_t series = 0;
  int64_t timeMs = 0;
  std::string text;
  bool gap = false;
};

// For each of the shown series, its sample nearest to `timeMs` when one lies within `reachMs` of
// it (a few pixels' worth of time), so that the read-out names what is under the pointer and
// nothing from far away.
std::vector<ReadoutEntry> ReadoutAt(const TrendHistory &history,
                                    const std::vector<size_t> &shownSeries, int64_t timeMs,
                                    int64_t reachMs);

} // namespace telvaro
