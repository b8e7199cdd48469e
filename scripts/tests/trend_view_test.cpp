// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripts/trend_view.h"

#include <gtest/gtest.h>

#include <limits>

namespace telvaro {
namespace {

TEST(SpanRange, EndsAtTheNewestAndIsNeverNarrowerThanASecond) {
  // One minute back from 100,000 is 40,000. All starts at the earliest sample, but when that is
  // also the newest, at 5,000, the start moves back to 4,000 to keep the range a second wide.
  const struct {
    TrendSpan span;
    int64_t earliest, latest;
    TimeRange range;
  } cases[] = {
      {TrendSpan::OneMinute, 0, 100'000, {40'000, 100'000}},
      {TrendSpan::TenMinutes, 0, 1'000'000, {400'000, 1'000'000}},
      {TrendSpan::OneHour, 0, 3'600'000, {0, 3'600'000}},
      {TrendSpan::OneDay, 0, 86'400'000, {0, 86'400'000}},
      {TrendSpan::All, 5'000, 9'000, {5'000, 9'000}},
      {TrendSpan::All, 5'000, 5'000, {4'000, 5'000}},
  };
  for (const auto &c : cases) {
    const TimeRange range = SpanRange(c.span, c.earliest, c.latest);
    EXPECT_EQ(range.startMs, c.range.startMs) << static_cast<int>(c.span);
    EXPECT_EQ(range.endMs, c.range.endMs) << static_cast<int>(c.span);
  }
}

TEST(ZoomAround, KeepsTheAnchorInItsPlace) {
  // The anchor keeps its share of the width. 250 lies a quarter of the way into {0, 1000}; a
  // factor of 0.001 would leave 1 ms, so the width is held at 100 and the result runs from 250 -
  // 25 to 250 + 75. For the anchor at 5000 the share is held at 1, so the new 500 ms end at 5000
  // itself and not at the old edge.
  const struct {
    TimeRange range;
    int64_t anchor;
    double factor;
    TimeRange zoomed;
  } cases[] = {
      {{0, 1000}, 500, 0.5, {250, 750}},
      {{0, 1000}, 0, 0.5, {0, 500}},
      {{0, 1000}, 1000, 2.0, {-1000, 1000}},
      {{0, 1000}, 250, 0.001, {225, 325}},  // no narrower than 100 ms
      {{0, 1000}, 5000, 0.5, {4500, 5000}}, // an anchor beyond the edge counts as the edge
  };
  for (const auto &c : cases) {
    const TimeRange zoomed = ZoomAround(c.range, c.anchor, c.factor);
    EXPECT_EQ(zoomed.startMs, c.zoomed.startMs) << c.anchor << " " << c.factor;
    EXPECT_EQ(zoomed.endMs, c.zoomed.endMs) << c.anchor << " " << c.factor;
  }
}

TEST(AutoValueRange, HoldsEveryValueWithRoomAndIgnoresBreaks) {
  constexpr double G = std::numeric_limits<double>::quiet_NaN();
  // With no line, or with breaks alone, there is nothing to scale by and the result is empty.
  EXPECT_FALSE(AutoValueRange({}));
  EXPECT_FALSE(AutoValueRange({{{0, G}}}));
  // The range covers all lines together: 10 to 30 is a spread of 20, and a twentieth of it, 1, is
  // added at each end.
  const auto spread = AutoValueRange({{{0, 10}, {1, G}}, {{0, 30}, {5, 20}}});
  ASSERT_TRUE(spread);
  EXPECT_DOUBLE_EQ(spread->low, 9);
  EXPECT_DOUBLE_EQ(spread->high, 31);
  // Equal values have no spread, so the room comes from the value itself: a twentieth of 200 is 10
  // each way.
  const auto flat = AutoValueRange({{{0, 200}, {1, 200}}});
  ASSERT_TRUE(flat);
  EXPECT_DOUBLE_EQ(flat->low, 190);
  EXPECT_DOUBLE_EQ(flat->high, 210);
  // Zero has neither spread nor size to take a share of, so the room is a fixed 1 each way.
  const auto zero = AutoValueRange({{{0, 0}}});
  ASSERT_TRUE(zero);
  EXPECT_DOUBLE_EQ(zero->low, -1);
  EXPECT_DOUBLE_EQ(zero->high, 1);
}

// The read-out names, for each shown series, the sample nearest the pointer, a gap by its reason,
// and leaves out a series with nothing within reach.
TEST(ReadoutAt, NamesTheNearestSampleOfEachShownSeries) {
  TrendHistory history;
  history.add("a", 1000, "1.5");
  history.add("a", 2000, "\xB1\xA8"); // not a number
  history.add("a", 3000, "2");
  history.add("b", 1000, "7");
  history.add("c", 1900, "9");
  const struct {
    // The reach is 500 ms. At 1350, "a" and "b" have samples 350 away while "c" is 550 away and
    // left out. At 1600, "a" has moved on to its gap at 2000 and "b" is 600 away. At 2500, the
    // samples of "a" at 2000 and 3000 are both exactly 500 away, which still counts as within
    // reach.
    int64_t time;
    std::vector<size_t> shown;
    const char *seen; // series:time=text, a gap marked with !
  } cases[] = {
      {1350, {0, 1, 2}, "0:1000=1.5 1:1000=7 "},
      {1600, {0, 1, 2}, "0:2000=!\xB1\xA8 2:1900=9 "},
      {2500, {0, 1, 2}, "0:2000=!\xB1\xA8 "}, // a tie goes to the earlier sample
      {1350, {1}, "1:1000=7 "},
      {9000, {0, 1, 2}, ""},
  };
  for (const auto &c : cases) {
    std::string seen;
    for (const ReadoutEntry &entry : ReadoutAt(history, c.shown, c.time, 500))
      seen += std::to_string(entry.series) + ":" + std::to_string(entry.timeMs) + "=" +
              (entry.gap ? "!" : "") + entry.text + " ";
    EXPECT_EQ(seen, c.seen) << c.time;
  }
}

} // namespace
} // namespace telvaro
