// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/numbers.h"

#include "frame/full_width.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace telvaro {

namespace {

// Reads numbers from loosely written text and prints doubles with a chosen count of significant
// digits. Both readers fold full-width characters, skip leading blanks, take one optional sign and
// stop at the first character that does not fit, so trailing text is ignored and a text without a
// number gives zero. Formatting rounds on the printed decimal digits and then picks fixed or
// exponent notation.
bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

size_t skipBlanks(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && isBlank(text[i]))
    ++i;
  return i;
}

size_t skipDigits(std::string_view text, size_t i) {
  while (i < text.size() && isDigit(text[i]))
    ++i;
  return i;
}

// Whether a number whose reading overflowed or underflowed was too large (rather than too small):
// the power of ten of its first significant digit decides.
bool isTooLarge(std::string_view mantissa, long long exponent) {
  // The magnitude is the power of ten of the first significant digit plus one: "123" gives 3 and
  // "0.001" gives -2. With an exponent of 400 the latter sums to 398, which means too large.
  const size_t point = mantissa.find('.');
  const std::string_view whole = mantissa.substr(0, point);
  const size_t firstWhole = whole.find_first_not_of('0');
  long long magnitude = 0;
  if (firstWhole != std::string_view::npos) {
    magnitude = static_cast<long long>(whole.size() - firstWhole);
  } else if (point != std::string_view::npos) {
    const size_t firstFraction = mantissa.find_first_not_of('0', point + 1);
    magnitude = -static_cast<long long>(firstFraction - point - 1);
  }
  return magnitude + exponent > 0;
}

} // namespace

double ReadDecimal(std::string_view input) {
  const std::string text = FullWidthToAscii(input, FullWidthSet::AllAscii);
  const std::string_view t = text;
  size_t i = skipBlanks(t);
  bool negative = false;
  // The sign is taken here because from_chars does not accept a leading plus; it is applied to the
  // result at the end.
  if (i < t.size() && (t[i] == '+' || t[i] == '-'))
    negative = t[i++] == '-';
  const size_t start = i;
  i = skipDigits(t, i);
  size_t digits = i - start;
  if (i < t.size() && t[i] == '.') {
    const size_t fractionStart = i + 1;
    i = skipDigits(t, fractionStart);
    digits += i - fractionStart;
  }
  // Covers an empty text, a lone sign and a lone point; "5." and ".5" both count as numbers.
  if (digits == 0)
    return 0.0;
  const size_t mantissaEnd = i;
  long long exponent = 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    size_t j = i + 1;
    bool negativeExponent = false;
    if (j < t.size() && (t[j] == '+' || t[j] == '-'))
      negativeExponent = t[j++] == '-';
    const size_t exponentEnd = skipDigits(t, j);
    // The exponent belongs to the number only when it has digits: "12e+" reads as 12, with i left
    // at the end of the mantissa.
    if (exponentEnd > j) {
      // Stopping once a billion is reached keeps a long run of digits from overflowing; the value
      // serves only to tell overflow from underflow.
      for (size_t k = j; k < exponentEnd && exponent < 1'000'000'000; ++k)
        exponent = exponent * 10 + (t[k] - '0');
      if (negativeExponent)
        exponent = -exponent;
      i = exponentEnd;
    }
  }
  double value = 0.0;
  const auto [end, error] = std::from_chars(t.data() + start, t.data() + i, value);
  // from_chars leaves value unchanged when out of range, so the result is chosen here.
  if (error == std::errc::result_out_of_range)
    value = isTooLarge(t.substr(start, mantissaEnd - start), exponent)
                ? std::numeric_limits<double>::infinity()
                : 0.0;
  return negative ? -value : value;
}

int32_t ReadInteger(std::string_view input) {
  const std::string text = FullWidthToAscii(input, FullWidthSet::AllAscii);
  const std::string_view t = text;
  size_t i = skipBlanks(t);
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-'))
    negative = t[i++] == '-';
  // "4294967295" therefore reads as -1 and "4294967296" as 0. The decoders rely on this to carry
  // all 32 bits through a signed result.
  uint32_t value = 0; // unsigned arithmetic wraps modulo 2^32, as the reading requires
  for (; i < t.size() && isDigit(t[i]); ++i)
    value = value * 10u + static_cast<uint32_t>(t[i] - '0');
  if (negative)
    value = 0u - value;
  return static_cast<int32_t>(value);
}

std::string FormatGeneral(double value, int precision) {
  if (std::isnan(value))
    return "nan";
  if (std::isinf(value))
    return value < 0 ? "-inf" : "inf";
  // signbit also sees negative zero, which prints as "-0".
  const std::string sign = std::signbit(value) ? "-" : "";
  if (value == 0.0)
    return sign + "0";
  // The upper limit also keeps the printed text, at most 61 digits plus point and exponent, within
  // the buffer.
  precision = std::clamp(precision, 1, 40);

  // Twenty digits beyond those kept are enough to see whether the first dropped digit is a 5 or
  // more without the rounding of the printed text spilling into it.
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%.*e", precision + 20, std::fabs(value));
  const std::string_view printed = buffer;
  const size_t e = printed.find('e');
  // Drops the point at index 1, leaving a plain run of digits whose first has the power of ten in
  // exponent.
  std::string digits = std::string(1, printed[0]) + std::string(printed.substr(2, e - 2));
  int exponent = std::atoi(buffer + e + 1);

  std::string kept = digits.substr(0, static_cast<size_t>(precision));
  // Rounds half away from zero, carrying through nines. With precision 6, 999999.5 keeps "999999",
  // which turns into "100000" with the exponent raised from 5 to 6, and so prints as "1e+006".
  if (digits[static_cast<size_t>(precision)] >= '5') {
    int at = precision - 1;
    while (at >= 0 && kept[static_cast<size_t>(at)] == '9')
      kept[static_cast<size_t>(at--)] = '0';
    if (at < 0) {
      kept.insert(kept.begin(), '1');
      kept.pop_back();
      ++exponent;
    } else {
      ++kept[static_cast<size_t>(at)];
    }
  }
  // The first digit is not zero, so something always remains.
  kept.erase(kept.find_last_not_of('0') + 1);

  std::string out = sign;
  // Tested after rounding, since a carry can change the exponent. 0.0001 stays fixed, while
  // 0.00001 becomes "1e-005".
  if (exponent < -4 || exponent >= precision) {
    out += kept[0];
    if (kept.size() > 1)
      out += "." + kept.substr(1);
    char exponentText[16];
    std::snprintf(exponentText, sizeof exponentText, "e%c%03d", exponent < 0 ? '-' : '+',
                  std::abs(exponent));
    return out + exponentText;
  }
  // 0.05 has exponent -2, so one zero goes between the point and "5".
  if (exponent < 0)
    return out + "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + kept;
  const auto wholeDigits = static_cast<size_t>(exponent) + 1;
  // Puts back zeros stripped from the whole part: 1200 keeps "12" and needs four whole digits.
  if (kept.size() <= wholeDigits)
    return out + kept + std::string(wholeDigits - kept.size(), '0');
  return out + kept.substr(0, wholeDigits) + "." + kept.substr(wholeDigits);
}

} // namespace telvaro
