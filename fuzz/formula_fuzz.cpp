// SPDX-License-Identifier: GPL-3.0-or-later
// Applies arbitrary formulas to arbitrary values. Input: the value, a NUL byte, the formula;
// without a NUL byte the whole input is the formula, applied to a fixed value.
//
// Checks: a formula without an operator pattern returns the value byte for byte; otherwise the
// result is "nan", "inf", "-inf" or a number of at most 13 significant digits in FormatGeneral's
// layout, within half a unit of its last digit of the step worked out from the two numbers, and
// written the same way again when read back.
#include "frame/numbers.h"
#include "fuzz/fuzz_checks.h"
#include "scripts/formula.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using fuzzcheck::check;

// "-", digits, an optional fraction not ending in 0, an optional exponent "e+ddd"; the count of
// significant digits, or -1 when the text has another form.
int significantDigits(std::string_view text) {
  size_t i = text.starts_with('-') ? 1 : 0;
  std::string digits;
  const size_t wholeStart = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9')
    digits += text[i++];
  if (i == wholeStart)
    return -1;
  if (i < text.size() && text[i] == '.') {
    const size_t fractionStart = ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
      digits += text[i++];
    if (i == fractionStart || text[i - 1] == '0')
      return -1;
  }
  if (i < text.size() && text[i] == 'e') {
    if (++i >= text.size() || (text[i] != '+' && text[i] != '-'))
      return -1;
    const size_t exponentStart = ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
      ++i;
    if (i - exponentStart < 3)
      return -1;
  }
  if (i != text.size())
    return -1;
  const size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos)
    return 1;
  const size_t last = digits.find_last_not_of('0');
  // Zeros at the end of a whole number are significant only as far as the layout needs them.
  return static_cast<int>(text.find('.') == std::string_view::npos && text.find('e') == text.npos
                              ? last - first + 1
                              : digits.size() - first);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzcheck::begin(data, size);
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  const size_t nul = input.find('\0');
  const std::string_view value =
      nul == input.npos ? std::string_view("123.456") : input.substr(0, nul);
  const std::string_view formula = nul == input.npos ? input : input.substr(nul + 1);

  const std::string result = telvaro::applyFormula(value, formula);

  // The operator: the first pattern of this list found anywhere in the formula.
  char operation = 0;
  for (const char op : {'+', '-', '*', '/', '%'}) {
    if (formula.find(std::string("%s") + op) != std::string_view::npos) {
      operation = op;
      break;
    }
  }
  if (operation == 0) {
    check(result == value, "formula without an operator changed the value", result);
    return 0;
  }

  const double x = telvaro::ReadDecimal(value);
  const double operand = telvaro::ReadDecimal(formula.substr(3));
  const double expected = operation == '+'   ? x + operand
                          : operation == '-' ? x - operand
                          : operation == '*' ? x * operand
                          : operation == '/' ? x / operand
                                             : std::fmod(x, operand);
  if (std::isnan(expected)) {
    check(result == "nan", "NaN written otherwise", result);
    return 0;
  }
  if (std::isinf(expected)) {
    check(result == (expected < 0 ? "-inf" : "inf"), "infinity written otherwise", result);
    return 0;
  }
  const int digits = significantDigits(result);
  check(digits >= 1 && digits <= 13, "result is no number of at most 13 digits", result);
  const double read = telvaro::ReadDecimal(result);
  if (std::fabs(expected) < DBL_MIN) // a subnormal result does not read back
    return 0;
  if (std::isinf(read)) {
    // Rounded to 13 digits, the largest doubles lie beyond the double range.
    check(std::fabs(expected) > 1.797693134862e308 * (1 - 1e-12), "finite result read as infinite",
          result);
    return 0;
  }
  // Half a unit of the 13th digit, plus the rounding of the text read back to a double.
  check(std::fabs(read - expected) <= (5e-13 + 4e-16) * std::fabs(expected),
        "result more than half a unit of its 13th digit off", result);
  check(telvaro::FormatGeneral(read, 13) == result, "result is not written the same way again",
        result);
  return 0;
}
