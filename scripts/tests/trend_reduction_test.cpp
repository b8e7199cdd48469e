// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripts/trend_reduction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace telvaro {
namespace {

constexpr double G = std::numeric_limits<double>::quiet_NaN(); // a gap

// Times should be given in ascending order, because append moves an earlier time up to the newest
// one. A NaN value goes in as it is and is read back as a gap.
TrendSeries seriesOf(const std::vector<std::pair<int64_t, double>> &samples) {
  TrendSeries series;
  for (const auto &[time, value] : samples)
    series.append({time, value});
  return series;
}

// "time:value" for each point, "time:|" for a break.
std::string text(const std::vector<TrendPoint> &points) {
  // Points are compared as text because a NaN never equals itself, so a break could not be matched
  // by value.
  std::ostringstream out;
  for (const TrendPoint &p : points) {
    out << p.timeMs << ':';
    if (std::isnan(p.value))
      out << '|';
    else
      out << p.value;
    // The space follows the last point too, which is why each non-empty expectation ends in one.
    out << ' ';
  }
  return out.str();
}

TEST(ReduceToColumns, KeepsMinAndMaxPerColumnAndBreaksAtGaps) {
  const struct {
    const char *name;
    std::vector<std::pair<int64_t, double>> samples;
    // Both ends count, so {0, 29} on 3 columns is 30 ms / 3 = 10 ms a column, with columns
    // starting at 0, 10 and 20.
    TimeRange range;
    int columns;
    // In the case of consecutive gaps, the ones at 10 and 11 share a column and give the break at
    // 10. The gap at 20 opens the next column, but the output already ends in a break, so nothing
    // is added before 21:4. With equal times the low value is written before the high one.
    const char *points;
  } cases[] = {
      {"no samples", {}, {0, 99}, 10, ""},
      {"one point", {{50, 3}}, {0, 99}, 10, "50:3 "},
      {"one column per sample", {{0, 1}, {10, 2}, {20, 3}}, {0, 29}, 3, "0:1 10:2 20:3 "},
      {"min and max in the order they came",
       {{0, 5}, {1, 9}, {2, 1}, {3, 6}},
       {0, 9},
       1,
       "1:9 2:1 "},
      {"a spike among many survives", {{0, 1}, {1, 1}, {2, 100}, {3, 1}}, {0, 9}, 1, "0:1 2:100 "},
      {"equal times", {{5, 2}, {5, 7}, {5, 2}}, {0, 9}, 1, "5:2 5:7 "},
      {"a range of one moment", {{5, 2}, {5, 4}}, {5, 5}, 100, "5:2 5:4 "},
      {"a gap between columns",
       {{0, 1}, {10, 0}, {10, G}, {20, 3}},
       {0, 29},
       3,
       "0:1 10:0 10:| 20:3 "},
      {"a column that starts with a gap", {{0, 1}, {10, G}, {11, 2}}, {0, 29}, 3, "0:1 10:| 11:2 "},
      {"consecutive gaps make one break",
       {{0, 1}, {10, G}, {11, G}, {20, G}, {21, 4}},
       {0, 29},
       3,
       "0:1 10:| 21:4 "},
      {"only gaps", {{0, G}, {10, G}}, {0, 29}, 3, "0:| "},
      {"neighbours outside come along as they are",
       {{-50, 1}, {-40, 8}, {10, 2}, {200, 3}, {300, 9}},
       {0, 99},
       10,
       "-40:8 10:2 200:3 "},
      {"a range with no points between two neighbours",
       {{-10, 1}, {200, 3}},
       {0, 99},
       10,
       "-10:1 200:3 "},
      {"a range after every point", {{-10, 1}, {-5, G}}, {0, 99}, 10, "-5:| "},
      {"no columns", {{50, 3}}, {0, 99}, 0, ""},
      {"a range backwards", {{50, 3}}, {99, 0}, 10, ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(text(ReduceToColumns(seriesOf(c.samples), c.range, c.columns)), c.points) << c.name;
}

// A day at one sample a second on 800 columns: what reaches the chart is bounded by the columns,
// and the one-second spike at 03:00 is among it.
TEST(ReduceToColumns, ADayOfSamplesBecomesAtMostTwoValuesAColumn) {
  TrendSeries series;
  constexpr int64_t kDay = 86'400;
  for (int64_t s = 0; s < kDay; ++s)
    series.append({s * 1000, s == 3 * 3600 ? 500.0 : std::sin(static_cast<double>(s) / 600)});
  // The range is 86,400,000 ms long, so each of the 800 columns covers 108,000 ms, or 108 samples.
  // It spans every sample, so no neighbour from outside is added and the limit of two points a
  // column is exact.
  const auto points = ReduceToColumns(series, {0, kDay * 1000 - 1}, 800);
  EXPECT_LE(points.size(), 1600u);
  // No column is empty, and one with any value gives at least one point.
  EXPECT_GE(points.size(), 800u);
  // Zero is a good enough start, as the sine reaches about 1 and the spike at 10,800 s, the first
  // sample of column 100, is 500.
  double highest = 0;
  for (const TrendPoint &p : points)
    highest = std::max(highest, p.value);
  EXPECT_EQ(highest, 500.0);
  // Each column writes its low and high by time rather than by size, and this would catch a pair
  // written the wrong way round.
  for (size_t i = 1; i < points.size(); ++i)
    ASSERT_LE(points[i - 1].timeMs, points[i].timeMs) << i;
}

} // namespace
} // namespace telvaro
