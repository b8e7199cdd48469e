// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace telvaro::json {

// Texts enter the document at their first zero unit: everything after it is not part of them.
std::string_view UpToZero(std::string_view text);
std::u16string_view UpToZero(std::u16string_view text);

// Code page 936 to UTF-16 and back, with the same results as the frame toolkit's converters
// (invalid bytes become U+FFFD, characters the code page lacks become '?'), but table driven:
// documents are converted whole on every read and write, and iconv is several times slower than
// the parser itself. The tables are filled from the frame converters one character at a time, the
// first time each character is met. A surrogate that is not part of a pair becomes one '?' and
// never swallows the unit after it, so a quotation mark behind it survives.
std::u16string Cp936ToWide(std::string_view text);
// The same into `out`, which has room for text.size() units; returns the units written. When
// `ascii` is given it receives the ASCII shadow of the result (see below) at the same time.
size_t Cp936ToWide(std::string_view text, char16_t *out, char *ascii = nullptr);
// One byte per unit: the unit itself when it is ASCII, 0x80 for any other. The reader scans and
// reads numbers on this shadow, half the bytes of the text and directly usable by from_chars.
void AsciiShadow(std::u16string_view text, char *ascii);
// With `escapes`, an ASCII unit whose entry is not zero is written as a backslash and that entry.
void AppendCp936(std::string &out, std::u16string_view text, const char16_t *escapes = nullptr);
inline std::string WideToCp936(std::u16string_view text) {
  std::string out;
  AppendCp936(out, text);
  return out;
}

// Text forms generated for numbers stored by value: the decimal text of an integer, and the
// shortest text that reads back to the same double. Infinities are written as 1e309 and -1e309,
// which read back as the same infinities; NaN, which no number text gives back, as null.
std::u16string IntegerText(int64_t value);
std::u16string RealText(double value);

// The number readings of the reader and of the typed getters.
// Integers: leading blanks, one sign and decimal digits up to the first other unit; values beyond
// the 64-bit range are clamped to its ends. Reals: the system's decimal reading.
int64_t ReadInteger64(std::u16string_view text);
double ReadReal(std::u16string_view text);
// The same readings applied to a string value: its text converted out, full-width forms made
// ASCII, then read.
int64_t ReadStringInteger(std::u16string_view text);
double ReadStringReal(std::u16string_view text);

} // namespace telvaro::json
