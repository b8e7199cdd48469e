// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/codepage.h"
#include "scripts/formula.h"

#include <gtest/gtest.h>

namespace telvaro {
namespace {

// Pins down applyFormula as a table of value, formula and result. One operator and one constant
// after "%s" count: "%s*2+1" on 10 gives 20, and text before the marker changes nothing. A
// computed result is formatted anew, so "12.30" with "%s+" becomes "12.3".
TEST(ApplyFormula, OneStepBetweenValueAndConstant) {
  const struct {
    const char *value;
    const char *formula; // UTF-8
    const char *expected;
  } cases[] = {
      {"123", "%s/10", "12.3"},
      {"12.3", "%s*10", "123"},
      {"5", "%s+-5", "0"},
      {"7", "%s%3", "1"},
      {"-7", "%s%3", "-1"},
      {"1", "%s/3", "0.3333333333333"},
      {"10", "%s*2+1", "20"},
      {"10", "2*%s", "10"},
      {"10", "%S+1", "10"},
      {"12.30", "%s+", "12.3"},
      {"10", "%s-2.5", "7.5"},
      {"10", "x%s+1", "11"},
      {"10", "10+%s", "10"},
      {"", "%s+10", "10"},
      {"123456789", "%s*100000000", "1.23456789e+016"},
      {"10", "%s+１０", "20"},
      // Division and remainder by zero give the IEEE result, never a crash.
      {"1", "%s/0", "inf"},
      {"-1", "%s/0", "-inf"},
      {"0", "%s/0", "nan"},
      {"5", "%s%0", "nan"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(applyFormula(c.value, Utf8ToCp936(c.formula)), c.expected)
        << c.value << " " << c.formula;
}

// The trailing zero of "12.30" is the probe: had the value passed through a number, it would come
// back as "12.3".
TEST(ApplyFormula, NoFormulaLeavesTheValueByteForByte) {
  for (const char *formula : {"", "假", "abc", "%s"})
    EXPECT_EQ(applyFormula("12.30", Utf8ToCp936(formula)), "12.30") << formula;
  EXPECT_EQ(applyFormula("not a number", ""), "not a number");
}

} // namespace
} // namespace telvaro
