// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/codepage.h"
#include "frame/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace telvaro {
namespace {

// Checks how numbers are read from typed text, compared with limits and written back. ReadDecimal
// and ReadInteger skip leading blanks, accept full-width forms and stop at the first character
// that does not fit, giving 0 if no number was found. An exponent without digits is left out, so
// "1e+" reads as 1.
TEST(ReadDecimal, ReadsTheLeadingNumber) {
  const struct {
    const char *text;
    double expected;
  } cases[] = {
      {"12.5", 12.5}, {"  -3", -3}, {"+7x", 7},    {"1e3", 1000},      {"1E-2", 0.01}, {"1e", 1},
      {"1e+", 1},     {"5.", 5},    {".5", 0.5},   {"-.25", -0.25},    {".", 0},       {"-", 0},
      {"abc", 0},     {"", 0},      {"12 34", 12}, {"１２．５", 12.5}, {"－３", -3},   {"　７", 7},
      {"0x10", 0},    {"inf", 0},   {"1e-400", 0}, {"3.4e38", 3.4e38},
  };
  for (const auto &c : cases)
    EXPECT_DOUBLE_EQ(ReadDecimal(Utf8ToCp936(c.text)), c.expected) << c.text;
}

// Overflow gives a signed infinity, although the word "inf" itself reads as 0.
TEST(ReadDecimal, OverflowReadsAsInfinity) {
  EXPECT_EQ(ReadDecimal("1e400"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(ReadDecimal("-1e400"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(ReadDecimal("0.0001e-400"), 0.0);
}

// 4294843840 - 4294967296 = -123456, and -4294967295 + 4294967296 = 1. The fraction in "12.7" is
// dropped.
TEST(ReadInteger, WrapsModulo2To32) {
  const struct {
    const char *text;
    int32_t expected;
  } cases[] = {
      {"12.7", 12},
      {"abc", 0},
      {"4294843840", -123456},
      {"-1", -1},
      {" +42", 42},
      {"4294967296", 0},
      {"2147483648", -2147483647 - 1},
      {"-4294967295", 1},
      {"１２３", 123},
      {"7 8", 7},
      {"", 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ReadInteger(Utf8ToCp936(c.text)), c.expected) << c.text;
}

// An excess of 0.00000005 still passes while 0.0000002 does not, so the bound lies between the
// two.
TEST(Limits, AllowTheTolerance) {
  EXPECT_FALSE(IsAboveLimit(65535.00000005, 65535));
  EXPECT_TRUE(IsAboveLimit(65535.0000002, 65535));
  EXPECT_FALSE(IsBelowLimit(-0.00000005, 0));
  EXPECT_TRUE(IsBelowLimit(-0.000001, 0));
}

// The form is chosen after rounding: 999999.5 becomes 1000000 at six digits, which needs the
// exponent form "1e+006", while 999999.4 stays "999999". Ties go away from zero, so -2.5 at one
// digit is "-3", where a printf that rounds ties to even gives "-2".
TEST(FormatGeneral, WritesLikePercentG) {
  const struct {
    double value;
    int precision;
    const char *expected;
  } cases[] = {
      {1.23, 6, "1.23"},
      {1e6, 6, "1e+006"},
      {999999.4, 6, "999999"},
      {999999.5, 6, "1e+006"},
      {123456, 6, "123456"},
      {0.0001, 6, "0.0001"},
      {0.00001, 6, "1e-005"},
      {1.1754943508222875e-38, 6, "1.17549e-038"},
      {-123.456, 6, "-123.456"},
      {1.0 / 3.0, 13, "0.3333333333333"},
      {12345678900000000.0, 13, "1.23456789e+016"},
      {1e300, 13, "1e+300"},
      {100, 13, "100"},
      {0.5, 13, "0.5"},
      // An exact tie at the last kept digit is rounded away from zero.
      {1000005, 6, "1.00001e+006"},
      {-2.5, 1, "-3"},
      {0.0, 6, "0"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(FormatGeneral(c.value, c.precision), c.expected) << c.value;
  EXPECT_EQ(FormatGeneral(std::numeric_limits<double>::infinity(), 6), "inf");
  EXPECT_EQ(FormatGeneral(-std::numeric_limits<double>::infinity(), 6), "-inf");
  EXPECT_EQ(FormatGeneral(std::nan(""), 6), "nan");
  // The sign of a NaN is dropped, unlike that of infinity.
  EXPECT_EQ(FormatGeneral(-std::nan(""), 13), "nan");
}

} // namespace
} // namespace telvaro
