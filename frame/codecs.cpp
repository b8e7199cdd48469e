// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/codecs.h"

#include "frame/hex_text.h"
#include "frame/numbers.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace telvaro {

namespace {

bool hasMinus(std::string_view text) { return text.find('-') != std::string_view::npos; }

// The decimal digits of `text` in hexadecimal, padded to `width`; the error message of the base
// conversion as it is when the text is not a plain run of digits.
std::string unsignedHex(std::string_view text, size_t width) {
  std::string hex = ConvertBase(text, 10, 16);
  if (IsConvertBaseError(hex))
    return hex;
  return PadLeft(hex, width);
}

// Rounds to the nearest single, as the FPU would, without the undefined behaviour of converting a
// double beyond the float range: from FLT_MAX plus half its last unit on, the nearest is infinity.
float toSingle(double value) {
  const double overflow = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
  if (std::fabs(value) >= overflow)
    return value > 0 ? std::numeric_limits<float>::infinity()
                     : -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

} // namespace

std::string SwapWords(std::string_view text) {
  const std::vector<std::string> chars = SplitChars(text);
  if (chars.size() != 8)
    return {};
  std::string out;
  for (size_t i : {4, 5, 6, 7, 0, 1, 2, 3})
    out += chars[i];
  return out;
}

std::string EncodeUInt16(std::string_view text) {
  if (hasMinus(text) || IsAboveLimit(ReadDecimal(text), 65535))
    return "0";
  return unsignedHex(text, 4);
}

std::string EncodeInt16(std::string_view text) {
  const auto low16 = static_cast<uint32_t>(ReadInteger(text)) & 0xFFFFu;
  return Hex8(low16).substr(4);
}

std::string EncodeUInt32Abcd(std::string_view text) {
  // The limit is the signed maximum: values from 2^31 on encode as "0" in this word order.
  if (IsAboveLimit(ReadDecimal(text), 2147483647.0))
    return "0";
  return unsignedHex(text, 8);
}

std::string EncodeUInt32Cdab(std::string_view text) {
  if (IsAboveLimit(ReadDecimal(text), 4294967295.0))
    return "0";
  const std::string hex = unsignedHex(text, 8);
  return IsConvertBaseError(hex) ? hex : SwapWords(hex);
}

std::string EncodeInt32Abcd(std::string_view text) {
  const double truncated = std::trunc(ReadDecimal(text));
  constexpr double kInt64Bound = 9223372036854775808.0; // 2^63
  const int64_t whole =
      truncated >= -kInt64Bound && truncated < kInt64Bound ? static_cast<int64_t>(truncated) : 0;
  // The fill follows the minus sign of the text, not the value: "-0.5" gives "FFFF0000".
  return PadLeft(HexAtLeast4(static_cast<uint32_t>(whole)), 8, hasMinus(text) ? 'F' : '0');
}

std::string EncodeInt32Cdab(std::string_view text) { return SwapWords(EncodeInt32Abcd(text)); }

std::string EncodeFloatAbcd(std::string_view text) {
  return Hex8(std::bit_cast<uint32_t>(toSingle(ReadDecimal(text))));
}

std::string EncodeFloatCdab(std::string_view text) { return SwapWords(EncodeFloatAbcd(text)); }

std::string DecodeUInt16(std::string_view text) { return ConvertBase(text, 16, 10); }

std::string DecodeInt16(std::string_view text) {
  // Only the low sixteen bits count; a text that is not hexadecimal reads as 0, as in the 32-bit
  // signed decoders.
  const std::string decimal = ConvertBase(text, 16, 10);
  if (IsConvertBaseError(decimal))
    return "0";
  uint64_t value = 0;
  std::from_chars(decimal.data(), decimal.data() + decimal.size(), value);
  const auto low16 = static_cast<uint16_t>(value & 0xFFFFu);
  return std::to_string(static_cast<int16_t>(low16));
}

std::string DecodeUInt32Abcd(std::string_view text) { return ConvertBase(text, 16, 10); }

std::string DecodeUInt32Cdab(std::string_view text) { return DecodeUInt32Abcd(SwapWords(text)); }

std::string DecodeInt32Abcd(std::string_view text) {
  return std::to_string(ReadInteger(DecodeUInt32Abcd(text)));
}

std::string DecodeInt32Cdab(std::string_view text) { return DecodeInt32Abcd(SwapWords(text)); }

std::string DecodeFloatAbcd(std::string_view text) {
  const auto bits = static_cast<uint32_t>(ReadInteger(DecodeUInt32Abcd(text)));
  return FormatGeneral(std::bit_cast<float>(bits), 6);
}

std::string DecodeFloatCdab(std::string_view text) { return DecodeFloatAbcd(SwapWords(text)); }

std::string Encode(ValueType type, std::string_view text) {
  switch (type) {
  case ValueType::UInt16:
    return EncodeUInt16(text);
  case ValueType::Int16:
    return EncodeInt16(text);
  case ValueType::UInt32Abcd:
    return EncodeUInt32Abcd(text);
  case ValueType::UInt32Cdab:
    return EncodeUInt32Cdab(text);
  case ValueType::Int32Abcd:
    return EncodeInt32Abcd(text);
  case ValueType::Int32Cdab:
    return EncodeInt32Cdab(text);
  case ValueType::FloatAbcd:
    return EncodeFloatAbcd(text);
  case ValueType::FloatCdab:
    return EncodeFloatCdab(text);
  }
  return {};
}

std::string Decode(ValueType type, std::string_view text) {
  switch (type) {
  case ValueType::UInt16:
    return DecodeUInt16(text);
  case ValueType::Int16:
    return DecodeInt16(text);
  case ValueType::UInt32Abcd:
    return DecodeUInt32Abcd(text);
  case ValueType::UInt32Cdab:
    return DecodeUInt32Cdab(text);
  case ValueType::Int32Abcd:
    return DecodeInt32Abcd(text);
  case ValueType::Int32Cdab:
    return DecodeInt32Cdab(text);
  case ValueType::FloatAbcd:
    return DecodeFloatAbcd(text);
  case ValueType::FloatCdab:
    return DecodeFloatCdab(text);
  }
  return {};
}

} // namespace telvaro
