// SPDX-License-Identifier: GPL-3.0-or-later
// What the fuzz targets share: failing with the input in hex, and the checks of the value decoders,
// which both the answer and the text targets run on their input.
#pragma once

#include "frame/codecs.h"
#include "frame/hex_text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzzcheck {

// The input of the current run, written out when a check fails.
inline const uint8_t *gData = nullptr;
inline size_t gSize = 0;

inline void begin(const uint8_t *data, size_t size) {
  gData = data;
  gSize = size;
}

[[noreturn]] inline void fail(const char *what, std::string_view detail = {}) {
  std::fprintf(stderr, "invariant broken: %s [%.*s]\ninput:", what, static_cast<int>(detail.size()),
               detail.data());
  for (size_t i = 0; i < gSize; ++i)
    std::fprintf(stderr, " %02X", gData[i]);
  std::fprintf(stderr, "\n");
  std::abort();
}

inline void check(bool holds, const char *what, std::string_view detail = {}) {
  if (!holds)
    fail(what, detail);
}

inline bool isUpperHex(std::string_view text) {
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
      return false;
  return true;
}

// A decimal integer as the decoders write it: an optional minus and digits without leading zeros.
inline bool isInteger(std::string_view text, bool allowMinus) {
  if (allowMinus && text.starts_with('-') && text != "-0")
    text.remove_prefix(1);
  if (text.empty() || (text.size() > 1 && text[0] == '0'))
    return false;
  for (char c : text)
    if (c < '0' || c > '9')
      return false;
  return true;
}

inline bool isFloatType(telvaro::ValueType type) {
  return type == telvaro::ValueType::FloatAbcd || type == telvaro::ValueType::FloatCdab;
}

inline bool isUnsignedType(telvaro::ValueType type) {
  using telvaro::ValueType;
  return type == ValueType::UInt16 || type == ValueType::UInt32Abcd ||
         type == ValueType::UInt32Cdab;
}

// Every decoder on any text: integers come out as plain decimal numbers; text that is not
// hexadecimal gives the base-conversion error from the unsigned decoders (but for CD AB, which
// reads only eight characters) and "0" from the others; a float decodes to a text that settles
// after one more round through its encoder.
inline void checkDecoders(std::string_view text) {
  using telvaro::ValueType;
  const bool hex = !telvaro::IsConvertBaseError(telvaro::ConvertBase(text, 16, 10));
  for (int t = 0; t < 8; ++t) {
    const auto type = static_cast<ValueType>(t);
    const std::string value = telvaro::Decode(type, text);
    if (isFloatType(type)) {
      check(hex || value == "0", "float decoded from text that is not hex", value);
      if (value != "nan" && value != "inf" && value != "-inf")
        check(telvaro::Decode(type, telvaro::Encode(type, value)) == value,
              "decoded float does not settle", value);
      continue;
    }
    if (isUnsignedType(type) && telvaro::IsConvertBaseError(value)) {
      check(!hex, "base-conversion error for hex text", value);
      continue;
    }
    check(isInteger(value, !isUnsignedType(type)), "decoded value is no integer", value);
    if (!hex)
      check(!isUnsignedType(type) ? value == "0" : type == ValueType::UInt32Cdab,
            "text that is not hex decoded to a number", value);
  }
}

} // namespace fuzzcheck
