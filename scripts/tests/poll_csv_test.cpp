// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/codepage.h"
#include "scripts/poll_csv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace telvaro {
namespace {

using namespace std::chrono;

class PollCsvTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }
};

TEST(CsvLine, JoinsQuotedFieldsAndEndsTheRow) {
  EXPECT_EQ(CsvLine({"a", "b,c", "", "say \"hi\""}), "a,\"b,c\",,\"say \"\"hi\"\"\"\r\n");
  EXPECT_EQ(CsvLine({}), "\r\n");
}

// The row both the recorder and the command line write: UTF-8 texts whatever the code page of the
// value, the time with milliseconds, and ok only for an answer that passed its checks.
TEST_F(PollCsvTest, AResultBecomesTheSameFieldsForEveryWriter) {
  const auto at = sys_days{2024y / 3 / 1} + 8h + 30min + 5s + 250ms;
  const struct {
    const char *path;
    const char *value; // UTF-8
    const char *frame;
    const char *answer;
    const char *device;
    const char *line; // UTF-8
  } cases[] = {
      {"/run/script/scaled.json", "12.3", "010300000001840A", "010302007BF867", "",
       "2024-03-01T08:30:05.250+00:00,scaled,12.3,010300000001840A,010302007BF867,true,\r\n"},
      {"/run/script/温度.json", "报文效验错误", "010300000001840A", "", "DTU0003",
       "2024-03-01T08:30:05.250+00:00,温度,报文效验错误,010300000001840A,,false,DTU0003\r\n"},
      {"/run/script/a,b.json", "站号效验错误", "010300000001840A", "020302007BF867", "",
       "2024-03-01T08:30:05.250+00:00,\"a,b\",站号效验错误,010300000001840A,020302007BF867,"
       "false,\r\n"},
      // A value the formula made negative stays as the formula wrote it.
      {"/run/script/x.json", "-0.5", "01", "0103", "8601000003E9",
       "2024-03-01T08:30:05.250+00:00,x,-0.5,01,0103,true,8601000003E9\r\n"},
      {"/run/script/设备未连接.json", "设备未连接", "010300000001840A", "", "DTU0009",
       "2024-03-01T08:30:05.250+00:00,设备未连接,设备未连接,010300000001840A,,false,DTU0009\r\n"},
  };
  for (const auto &c : cases) {
    const PollResult result{at, c.path, Utf8ToCp936(c.value), c.frame, c.answer, c.device};
    const std::vector<std::string> fields = PollResultFields(result);
    ASSERT_EQ(fields.size(), kPollResultColumns.size());
    EXPECT_EQ(CsvLine(fields), c.line) << c.path;
  }
}

} // namespace
} // namespace telvaro
