// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/timestamp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace telvaro {
namespace {

// Sets the local time zone (a POSIX TZ text, which needs no zone files) for one test.
class ZoneTest : public testing::Test {
protected:
  void use(const char *zone) {
    setenv("TZ", zone, 1);
    tzset();
  }
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }
};

TEST_F(ZoneTest, WritesLocalTimeWithMillisecondsAndTheOffset) {
  using namespace std::chrono;
  // 2024-05-06 06:05:09.123 UTC
  const system_clock::time_point moment = sys_days{2024y / 5 / 6} + 6h + 5min + 9s + 123ms;
  const struct {
    const char *zone;
    const char *text;
  } cases[] = {
      {"UTC0", "2024-05-06T06:05:09.123+00:00"},
      {"CST-8", "2024-05-06T14:05:09.123+08:00"},
      {"NST+3:30", "2024-05-06T02:35:09.123-03:30"},
  };
  for (const auto &c : cases) {
    use(c.zone);
    EXPECT_EQ(IsoTimestamp(moment), c.text) << c.zone;
  }
  use("UTC0");
  EXPECT_EQ(IsoTimestamp(system_clock::time_point{} - 1ms), "1969-12-31T23:59:59.999+00:00");
}

// One writer for a run's rows: moments within a second, across seconds and back in time each
// get the text a fresh one gives.
TEST_F(ZoneTest, RowAfterRowGivesTheSameTextsAsEachAlone) {
  using namespace std::chrono;
  use("CST-8");
  const system_clock::time_point start = sys_days{2024y / 12 / 31} + 15h + 59min + 59s;
  IsoTimestamps rows;
  for (const milliseconds step : {0ms, 7ms, 999ms, 1000ms, 1001ms, 60999ms, 61000ms, -5ms}) {
    EXPECT_EQ(rows.text(start + step), IsoTimestamp(start + step)) << step.count();
  }
  EXPECT_EQ(rows.text(start + 1000ms), "2025-01-01T00:00:00.000+08:00");
}

} // namespace
} // namespace telvaro
