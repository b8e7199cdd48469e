// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the text readers and writers on arbitrary text. Input: a byte for the base converted from,
// one for the base converted to (both taken modulo 40, so bad bases occur too), one for the
// precision of FormatGeneral, then the text.
//
// Checks:
// - ConvertBase: bad bases and bad digits give the error message; a result is made of digits of the
//   target base without leading zeros and converts back to the text's value.
// - SplitChars: the characters join to the text; pairs only start at a lead byte or a CR LF.
// - ReadInteger agrees with ReadDecimal on plain integers; ReadDecimal reads FormatGeneral's
//   seventeen digits back to the same double.
// - FormatGeneral equals the rounding of the exact decimal expansion of the value, half away from
//   zero, in the documented layout.
// - Every encoder gives register digits of its width (the unsigned ones "0" or the base-conversion
//   error instead), which decode to the value read from the text wherever it lies in range; every
//   decoder as in fuzz_checks.h.
#include "frame/codecs.h"
#include "frame/full_width.h"
#include "frame/hex_text.h"
#include "frame/numbers.h"
#include "fuzz/fuzz_checks.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzzcheck::check;
using telvaro::ValueType;

constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

std::string withoutLeadingZeros(std::string_view digits) {
  const size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? "0" : std::string(digits.substr(first));
}

void checkConvertBase(std::string_view text, int from, int to) {
  const std::string result = telvaro::ConvertBase(text, from, to);
  const bool badBase = from < 2 || from > 36 || to < 2 || to > 36;
  if (telvaro::IsConvertBaseError(result)) {
    check(result.size() > 8 && !(result[0] >= '0' && result[0] <= '9'), "error message form",
          result);
    return;
  }
  check(!badBase, "bad base converted", result);
  for (char c : result) {
    const size_t digit = kDigits.find(c);
    check(digit != std::string_view::npos && digit < static_cast<size_t>(to),
          "result digit outside the target base", result);
  }
  if (from == to)
    return; // the text comes back as it was, checked and upper-cased only
  check(result == withoutLeadingZeros(result), "leading zero", result);
  const std::string same = telvaro::ConvertBase(text, from, from);
  check(!telvaro::IsConvertBaseError(same), "text valid for one target base only", same);
  check(telvaro::ConvertBase(result, to, from) == withoutLeadingZeros(same),
        "conversion does not go back", result);
}

void checkSplitChars(std::string_view text) {
  const std::vector<std::string> chars = telvaro::SplitChars(text);
  std::string joined;
  for (size_t i = 0; i < chars.size(); ++i) {
    const std::string &c = chars[i];
    check(c.size() == 1 || c.size() == 2, "character of more than two bytes", c);
    const auto lead = static_cast<unsigned char>(c[0]);
    if (c.size() == 2)
      check(lead >= 0x81 || c == "\r\n", "pair without a lead byte", c);
    else
      check(lead < 0x81 || i + 1 == chars.size(), "lone lead byte inside the text", c);
    joined += c;
  }
  check(joined == text, "characters do not join to the text");
}

// The plain integer at the start of a text (blanks, a sign, ASCII or full-width digits), when
// nothing after it could make ReadDecimal read on: its digit count, or -1.
int plainIntegerDigits(std::string_view text) {
  const std::string ascii = telvaro::FullWidthToAscii(text, telvaro::FullWidthSet::AllAscii);
  size_t i = 0;
  while (i < ascii.size() && (ascii[i] == ' ' || (ascii[i] >= '\t' && ascii[i] <= '\r')))
    ++i;
  if (i < ascii.size() && (ascii[i] == '+' || ascii[i] == '-'))
    ++i;
  const size_t start = i;
  while (i < ascii.size() && ascii[i] >= '0' && ascii[i] <= '9')
    ++i;
  if (i < ascii.size() && (ascii[i] == '.' || ascii[i] == 'e' || ascii[i] == 'E'))
    return -1;
  return static_cast<int>(i - start);
}

void checkNumbers(std::string_view text) {
  const double value = telvaro::ReadDecimal(text);
  check(!std::isnan(value), "ReadDecimal gave NaN");
  const int32_t integer = telvaro::ReadInteger(text);
  const int digits = plainIntegerDigits(text);
  if (digits >= 0 && digits <= 9)
    check(static_cast<double>(integer) == value, "ReadInteger and ReadDecimal disagree");
  if (std::isfinite(value) && (value == 0 || std::fabs(value) >= DBL_MIN))
    check(telvaro::ReadDecimal(telvaro::FormatGeneral(value, 17)) == value,
          "seventeen digits do not read back", telvaro::FormatGeneral(value, 17));
}

// FormatGeneral worked out from the exact decimal expansion of the value, which glibc prints in
// full (no double has more than 767 significant digits).
std::string exactGeneral(double value, int precision) {
  if (std::isnan(value))
    return "nan";
  if (std::isinf(value))
    return value < 0 ? "-inf" : "inf";
  const std::string sign = std::signbit(value) ? "-" : "";
  if (value == 0)
    return sign + "0";
  precision = precision < 1 ? 1 : precision > 40 ? 40 : precision;
  char buffer[900];
  std::snprintf(buffer, sizeof buffer, "%.780e", std::fabs(value));
  const std::string_view printed = buffer;
  const size_t e = printed.find('e');
  const std::string digits = std::string(1, printed[0]) + std::string(printed.substr(2, e - 2));
  int exponent = std::atoi(buffer + e + 1);
  std::string kept = digits.substr(0, static_cast<size_t>(precision));
  if (digits[static_cast<size_t>(precision)] >= '5') { // half or more of the last unit kept
    size_t at = kept.size();
    while (at > 0 && kept[at - 1] == '9')
      kept[--at] = '0';
    if (at == 0) {
      kept.insert(kept.begin(), '1');
      kept.pop_back();
      ++exponent;
    } else {
      ++kept[at - 1];
    }
  }
  kept.erase(kept.find_last_not_of('0') + 1);
  if (exponent < -4 || exponent >= precision) {
    char tail[16];
    std::snprintf(tail, sizeof tail, "e%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return sign + kept.substr(0, 1) + (kept.size() > 1 ? "." + kept.substr(1) : "") + tail;
  }
  if (exponent < 0)
    return sign + "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + kept;
  const auto whole = static_cast<size_t>(exponent) + 1;
  if (kept.size() <= whole)
    return sign + kept + std::string(whole - kept.size(), '0');
  return sign + kept.substr(0, whole) + "." + kept.substr(whole);
}

bool hasMinus(std::string_view text) { return text.find('-') != std::string_view::npos; }

void checkEncoders(std::string_view text) {
  const double value = telvaro::ReadDecimal(text);
  const std::string plain = std::isfinite(value) && value >= 0 && value < 1e19
                                ? std::to_string(static_cast<uint64_t>(value))
                                : std::string();
  for (int t = 0; t < 8; ++t) {
    const auto type = static_cast<ValueType>(t);
    const std::string digits = telvaro::Encode(type, text);
    const size_t width = type == ValueType::UInt16 || type == ValueType::Int16 ? 4 : 8;
    if (fuzzcheck::isUnsignedType(type) && (digits == "0" || telvaro::IsConvertBaseError(digits)))
      continue;
    check(digits.size() == width && fuzzcheck::isUpperHex(digits), "encoded width", digits);
    const std::string decoded = telvaro::Decode(type, digits);
    if (fuzzcheck::isUnsignedType(type)) {
      // Only a plain run of digits gets this far: the value is that whole number.
      check(decoded == plain, "unsigned value does not decode back", decoded);
    } else if (type == ValueType::Int16) {
      const auto low16 = static_cast<int16_t>(static_cast<uint16_t>(telvaro::ReadInteger(text)));
      check(decoded == std::to_string(low16), "16-bit value does not decode back", decoded);
    } else if (type == ValueType::Int32Abcd || type == ValueType::Int32Cdab) {
      const double whole = std::trunc(value);
      // The fill follows a minus anywhere in the text, so only negative values or texts without
      // one come back.
      if (whole >= -2147483648.0 && whole <= 2147483647.0 && (whole < 0 || !hasMinus(text)))
        check(decoded == std::to_string(static_cast<int64_t>(whole)),
              "32-bit value does not decode back", decoded);
    } else if (decoded != "nan" && decoded != "inf" && decoded != "-inf") {
      check(telvaro::Decode(type, telvaro::Encode(type, decoded)) == decoded,
            "float does not settle", decoded);
    }
  }
  check(telvaro::Encode(ValueType::FloatCdab, text) ==
            telvaro::SwapWords(telvaro::Encode(ValueType::FloatAbcd, text)),
        "float word orders differ by more than the swap");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzcheck::begin(data, size);
  if (size < 3)
    return 0;
  const int from = data[0] % 40;
  const int to = data[1] % 40;
  const int precision = data[2] % 42 - 1;
  const std::string_view text(reinterpret_cast<const char *>(data + 3), size - 3);

  checkConvertBase(text, from, to);
  checkConvertBase(text, 10, 16);
  checkConvertBase(text, 16, 10);
  checkSplitChars(text);
  checkNumbers(text);
  const double value = telvaro::ReadDecimal(text);
  for (const double v : {value, value / 3, value * 1e-10})
    check(telvaro::FormatGeneral(v, precision) == exactGeneral(v, precision),
          "FormatGeneral differs from the exact rounding", telvaro::FormatGeneral(v, precision));
  checkEncoders(text);
  fuzzcheck::checkDecoders(text);
  return 0;
}
