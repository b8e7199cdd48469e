// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/codepage.h"
#include "scripts/trend_csv.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <locale>
#include <sstream>

namespace telvaro {
namespace {

// A locale that writes "," between the whole and the fraction, as German and French ones do.
struct CommaDecimals : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

class TrendCsvTest : public ::testing::Test {
protected:
  std::locale before;
  void SetUp() override {
    // "UTC0" is a zone with no offset from UTC, so the expected rows can spell out "+00:00" on a
    // machine set to any zone; tzset makes the C library read the changed variable.
    setenv("TZ", "UTC0", 1);
    tzset();
    // The new locale owns the facet and deletes it with its last reference, and global hands back
    // the locale it replaces, which TearDown puts back.
    before = std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
  }
  void TearDown() override {
    std::locale::global(before);
    unsetenv("TZ");
    tzset();
  }
};

TEST_F(TrendCsvTest, NumbersKeepTheirPointWhateverTheLocale) {
  // A stream takes the global locale when it is constructed, so "1,5" proves the comma is in
  // force. Without this check the cases below could pass even if NumberText followed the locale.
  std::ostringstream check;
  check << 1.5;
  ASSERT_EQ(check.str(), "1,5") << "the test's locale is not in force";
  const struct {
    double value;
    const char *text;
  } cases[] = {{12.3, "12.3"}, {-0.5, "-0.5"}, {123456, "123456"}, {1e-7, "1e-07"}, {0, "0"}};
  for (const auto &c : cases)
    EXPECT_EQ(NumberText(c.value), c.text);
}

// The shown series only, within the shown range, merged in time order; a gap says why.
TEST_F(TrendCsvTest, WritesTheShownSamplesInTimeOrder) {
  TrendHistory history;
  const int64_t base = 1'709'251'200'000; // 2024-03-01T00:00:00Z
  history.add("温度", base + 1000, "21.5");
  history.add("压力", base + 1500, "1.25");
  // Not a number, so it is stored as a gap with this text as its reason. It goes in as code page
  // 936 and is expected back as UTF-8.
  history.add("温度", base + 2000, Utf8ToCp936("报文效验错误"));
  history.add("hidden", base + 2100, "9");
  history.add("压力", base + 2500, "1.5");
  history.add("温度", base + 9000, "22");
  // Series are numbered as first added: 温度 is 0, 压力 1 and "hidden" 2. Both ends of the range are
  // included, so the samples at +1000 and +2500 stay while +9000 falls out.
  const std::string csv = TrendCsv(history, {0, 1}, {base + 1000, base + 2500});
  EXPECT_EQ(csv, "\xEF\xBB\xBFtime,script,value\r\n"
                 "2024-03-01T00:00:01.000+00:00,温度,21.5\r\n"
                 "2024-03-01T00:00:01.500+00:00,压力,1.25\r\n"
                 "2024-03-01T00:00:02.000+00:00,温度,报文效验错误\r\n"
                 "2024-03-01T00:00:02.500+00:00,压力,1.5\r\n");
  EXPECT_EQ(TrendCsv(history, {}, {base, base + 10'000}), "\xEF\xBB\xBFtime,script,value\r\n");
}

} // namespace
} // namespace telvaro
