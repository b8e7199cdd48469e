// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace telvaro {

// Conversions between the system's texts (code page 936 bytes) and UTF-8 or UTF-16.
// A byte sequence that is not valid in the source encoding becomes U+FFFD on the way to Unicode;
// a character that code page 936 cannot hold becomes '?'. Texts that are all ASCII are copied as
// they are, without calling iconv.
std::string Cp936ToUtf8(std::string_view text);
std::string Utf8ToCp936(std::string_view text);
std::u16string Cp936ToUtf16(std::string_view text);
std::string Utf16ToCp936(std::u16string_view text);

// Whether the bytes are well-formed UTF-8 (no overlong form, surrogate or value past U+10FFFF).
// A file name that is not comes from a system that named it in its own code page.
bool IsUtf8(std::string_view bytes);

// A string literal as a template argument, so that each fixed text is converted only once.
template <size_t N> struct Utf8Literal {
  char text[N]{};
  constexpr Utf8Literal(const char (&literal)[N]) { std::copy_n(literal, N, text); }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

// The code page 936 form of a fixed text written in the source as UTF-8 (the system's messages and
// captions): Cp936<"写入值错误">(). Converted at its first use and kept.
template <Utf8Literal Literal> const std::string &Cp936() {
  static const std::string converted = Utf8ToCp936(Literal.view());
  return converted;
}

} // namespace telvaro
