#pragma once

#include "scripts/trend_reduction.h"

#include <cstdint>
#include <optional>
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

} // namespace telvaro
