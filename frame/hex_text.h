// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace telvaro {

// Writes the number that `text` holds in base `fromBase` in base `toBase` (both 2 to 36), with
// upper-case digits and no leading zeros. Full-width letters and digits are accepted. With equal
// bases the checked text comes back as it is (upper-cased, leading zeros kept) and may hold any
// number of digits. On a bad base, a bad digit or (between different bases) a value beyond 64 bits
// the result is the error message in place of the number (always longer than eight bytes and never
// starting with a digit).
std::string ConvertBase(std::string_view text, int fromBase, int toBase);

// True when `text` is a result of ConvertBase that reports an error instead of a number.
bool IsConvertBaseError(std::string_view text);

// The value of one hexadecimal digit, either case; -1 for any other character.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

// Exactly eight upper-case hexadecimal digits: 255 gives "000000FF".
std::string Hex8(uint32_t value);

// Hex8 without its leading zeros, but never fewer than four digits: 255 gives "00FF".
std::string HexAtLeast4(uint32_t value);

// One element per character: a lead byte (0x81 or above) with the byte after it, a CR LF pair, or
// any other single byte.
std::vector<std::string> SplitChars(std::string_view text);

// Pads `text` on the left with `fill` to at least `width` bytes.
std::string PadLeft(std::string_view text, size_t width, char fill = '0');

} // namespace telvaro
