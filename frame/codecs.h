// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace telvaro {

// How a value is kept in registers; the number is the index of the value-type lists.
enum class ValueType {
  UInt16 = 0,
  Int16 = 1,
  UInt32Abcd = 2,
  UInt32Cdab = 3,
  Int32Abcd = 4,
  Int32Cdab = 5,
  FloatAbcd = 6,
  FloatCdab = 7,
};

// Registers or single bits; the number is the index of the data-type lists.
enum class DataType {
  Numeric = 0,
  Switch = 1,
};

// The items of the value-type and data-type lists, in index order (UTF-8).
inline constexpr std::array<std::string_view, 8> kValueTypeItems = {
    "2字节无符号整数",        "2字节有符号整数",        "4字节无符号整数(AB CD)",
    "4字节无符号整数(CD AB)", "4字节有符号整数(AB CD)", "4字节有符号整数(CD AB)",
    "4字节浮点型(AB CD)",     "4字节浮点型(CD AB)"};
inline constexpr std::array<std::string_view, 2> kDataTypeItems = {"数值型", "开关型"};

// Characters 5-8 then 1-4 of an eight-character text (characters as SplitChars counts them); the
// empty text for any other length. Turns an AB CD word order into CD AB and back.
std::string SwapWords(std::string_view text);

// Encoders take a decimal text and return the register words as upper-case hexadecimal digits in
// sending order. Out-of-range values give "0" (unsigned) or keep their low bits (signed). An
// unsigned encoder given a text within its limit that is not a plain run of digits ("12.5", "+5")
// returns the base-conversion error message, unpadded.
std::string EncodeUInt16(std::string_view text);
std::string EncodeInt16(std::string_view text);
std::string EncodeUInt32Abcd(std::string_view text);
std::string EncodeUInt32Cdab(std::string_view text);
std::string EncodeInt32Abcd(std::string_view text);
std::string EncodeInt32Cdab(std::string_view text);
std::string EncodeFloatAbcd(std::string_view text);
std::string EncodeFloatCdab(std::string_view text);

// Decoders take hexadecimal digits and return a decimal text. The unsigned ones pass the
// base-conversion error message through for a text that is not hexadecimal; the others give "0".
// Floats are written with six significant digits (see FormatGeneral).
std::string DecodeUInt16(std::string_view text);
std::string DecodeInt16(std::string_view text);
std::string DecodeUInt32Abcd(std::string_view text);
std::string DecodeUInt32Cdab(std::string_view text);
std::string DecodeInt32Abcd(std::string_view text);
std::string DecodeInt32Cdab(std::string_view text);
std::string DecodeFloatAbcd(std::string_view text);
std::string DecodeFloatCdab(std::string_view text);

// The encoder or decoder of a value type, for code that holds the type as a value.
std::string Encode(ValueType type, std::string_view text);
std::string Decode(ValueType type, std::string_view text);

} // namespace telvaro
