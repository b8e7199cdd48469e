// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripts/trend_history.h"
#include "scripts/trend_series.h"

#include <gtest/gtest.h>

#include <cmath>

namespace telvaro {
namespace {

// Index 0 is the oldest sample wherever it sits in the ring, so the result shows the logical order
// and not the storage order.
std::vector<int64_t> timesOf(const TrendSeries &series) {
  std::vector<int64_t> times;
  for (size_t i = 0; i < series.size(); ++i)
    times.push_back(series[i].timeMs);
  return times;
}

// The ring keeps the newest samples within both bounds, oldest first, across its wrap and its
// growth; a clock set back never puts the series out of order.
TEST(TrendSeries, KeepsTheNewestWithinTheCountAndTheSpan) {
  const struct {
    const char *name;
    size_t maxPoints;
    // The span is measured back from the newest sample. With 10 ms, appending 25 drops everything
    // before 15, so 0, 5, 10 and 11 all go at once; appending 15 drops only what is before 5, and
    // 5 itself stays.
    int64_t maxSpanMs;
    std::vector<int64_t> appended;
    std::vector<int64_t> kept;
  } cases[] = {
      {"one point", 3, 1000, {5}, {5}},
      {"count bound wraps the ring", 3, 1000, {1, 2, 3, 4, 5}, {3, 4, 5}},
      {"span bound drops the old", 100, 10, {0, 5, 10, 11, 25}, {25}},
      {"the span's edge is kept", 100, 10, {0, 5, 10, 15}, {5, 10, 15}},
      {"equal times all stay", 100, 10, {7, 7, 7}, {7, 7, 7}},
      {"a clock set back stays at the newest", 100, 1000, {10, 20, 15}, {10, 20, 20}},
  };
  for (const auto &c : cases) {
    TrendSeries series(c.maxPoints, c.maxSpanMs);
    for (int64_t time : c.appended)
      series.append({time, 1.0});
    EXPECT_EQ(timesOf(series), c.kept) << c.name;
  }
}

TEST(TrendSeries, GrowsInStepsUpToTheCeilingAndFindsTimesAcrossTheWrap) {
  // The span is far wider than the 12,000 ms appended, so only the count trims: times 7000 to
  // 11,999 remain, and time t sits at index t - 7000.
  TrendSeries series(5000, 1'000'000'000);
  for (int64_t t = 0; t < 12'000; ++t)
    series.append({t, static_cast<double>(t)});
  EXPECT_EQ(series.size(), 5000u);
  // Growth ends exactly at the count bound, not at some larger step past it.
  EXPECT_EQ(series.capacity(), 5000u);
  EXPECT_EQ(series[0].timeMs, 7000);
  EXPECT_EQ(series.back().timeMs, 11'999);
  // A time before the oldest sample gives index 0, and one after the newest gives size(), which
  // callers can use as an exclusive end.
  const struct {
    int64_t time;
    size_t index;
  } searches[] = {{0, 0}, {7000, 0}, {7001, 1}, {11'999, 4999}, {12'000, 5000}};
  for (const auto &s : searches)
    EXPECT_EQ(series.firstAtOrAfter(s.time), s.index) << s.time;
}

TEST(TrendHistory, ANumberIsAPointAndAnythingElseAGapWithItsReason) {
  // The whole text must be a finite number: "12.3 " and "1,5" parse only in part, while "inf" and
  // "nan" parse but are not finite.
  const struct {
    const char *text;
    bool number;
    double value;
  } cases[] = {
      {"12.3", true, 12.3},
      {"-123456", true, -123456},
      {"1", true, 1},
      {"1e3", true, 1000},
      {"", false, 0},
      {"12.3 ", false, 0},
      {"1,5", false, 0},
      {"inf", false, 0},
      {"nan", false, 0},
      {"\xB1\xA8\xCE\xC4", false, 0}, // the first two characters of a check message
  };
  TrendHistory history;
  for (const auto &c : cases) {
    // Every case goes to the same series at the same time. Samples of equal time are all kept, so
    // back() is the one just added.
    history.add("a", 0, c.text);
    const TrendSample &sample = history.series()[0].samples.back();
    // The stored value alone tells a gap from a point; the reason may be read only for a gap, as
    // the branch below does.
    EXPECT_EQ(std::isnan(sample.value), !c.number) << c.text;
    if (c.number)
      EXPECT_EQ(sample.value, c.value) << c.text;
    else
      EXPECT_EQ(history.reason(sample.reason()), c.text);
  }
}

TEST(TrendHistory, OneSeriesPerScriptInTheOrderFirstPolled) {
  TrendHistory history(10, 1000);
  const uint64_t before = history.revision();
  history.add("b", 1, "1");
  history.add("a", 2, "2");
  history.add("b", 3, "3");
  // Stops the test here if a series is missing, since the lines below index both.
  ASSERT_EQ(history.series().size(), 2u);
  EXPECT_EQ(history.series()[0].name, "b");
  EXPECT_EQ(history.series()[0].samples.size(), 2u);
  EXPECT_EQ(history.series()[1].name, "a");
  // The revision counts samples and not series, so the second "b" raises it as well.
  EXPECT_EQ(history.revision(), before + 3);
}

} // namespace
} // namespace telvaro
