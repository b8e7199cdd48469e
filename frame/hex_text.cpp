// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/hex_text.h"

#include "frame/codepage.h"
#include "frame/full_width.h"

#include <limits>

namespace telvaro {

namespace {

// Converts numbers between bases as text and supplies the fixed-width hex and character-splitting
// helpers around that. A conversion first normalises the text, then checks every digit, and only
// then computes through a 64-bit value. Failures travel in the returned string itself, so callers
// tell them apart by the shared error prefix. Texts are code page 936 bytes, which is why the
// loops step over double-byte characters as pairs.
constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const std::string &errorPrefix() { return Cp936<"参数错误-">(); }

// Upper-cases single-byte ASCII letters only: the trail byte of a double-byte character may lie
// in the range of 'a'..'z' and must stay as it is.
std::string normalise(std::string_view text) {
  // Folding comes first so that full-width lower-case letters are upper-cased by the loop too.
  std::string out = FullWidthToAscii(text, FullWidthSet::LettersAndDigits);
  for (size_t i = 0; i < out.size(); ++i) {
    const auto byte = static_cast<unsigned char>(out[i]);
    if (byte >= 0x81 && i + 1 < out.size()) {
      ++i;
      continue;
    }
    if (byte >= 'a' && byte <= 'z')
      out[i] = static_cast<char>(byte - 'a' + 'A');
  }
  return out;
}

// The base in Chinese numerals as the message names it: 2 "二", 10 "一十", 16 "一十六".
std::string baseName(int base) {
  // Indexed by digit. Bases reach this point already limited to 2 to 36, so the tens digit is 1 to
  // 3.
  static const std::string kNumerals[] = {
      Cp936<"零">(), Cp936<"一">(), Cp936<"二">(), Cp936<"三">(), Cp936<"四">(),
      Cp936<"五">(), Cp936<"六">(), Cp936<"七">(), Cp936<"八">(), Cp936<"九">()};
  if (base < 10)
    return kNumerals[base];
  std::string name = kNumerals[base / 10];
  name += Cp936<"十">();
  if (base % 10 != 0)
    name += kNumerals[base % 10];
  return name;
}

// Knows upper-case digits only, so the text must be normalised first. Lead bytes of double-byte
// characters are not in the table and give -1.
int digitValue(char c) {
  const size_t at = kDigits.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

std::string invalidNumber(std::string_view normalised, int base) {
  std::string message = errorPrefix();
  message += normalised;
  message += Cp936<"不是一个有效的">();
  message += baseName(base);
  message += Cp936<"进制数！">();
  return message;
}

} // namespace

std::string ConvertBase(std::string_view text, int fromBase, int toBase) {
  if (fromBase < 2 || fromBase > 36 || toBase < 2 || toBase > 36)
    return Cp936<"参数错误-进制只能在2-36之间">();
  const std::string normalised = normalise(text);
  for (char c : normalised) {
    const int digit = digitValue(c);
    if (digit < 0 || digit >= fromBase)
      return invalidNumber(normalised, fromBase);
  }
  // Returning before the 64-bit arithmetic is what lets equal bases take any number of digits.
  if (fromBase == toBase)
    return normalised;

  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  uint64_t value = 0;
  for (char c : normalised) {
    const auto digit = static_cast<uint64_t>(digitValue(c));
    // Tests before multiplying, because the product itself could wrap. With base 16, a 17th
    // significant digit is refused here.
    if (value > (kMax - digit) / static_cast<uint64_t>(fromBase))
      return invalidNumber(normalised, fromBase);
    value = value * static_cast<uint64_t>(fromBase) + digit;
  }

  std::string out;
  // Digits come out lowest first and are put in front. The body runs at least once, so zero, and
  // also an empty text, gives "0".
  do {
    out.insert(out.begin(), kDigits[value % static_cast<uint64_t>(toBase)]);
    value /= static_cast<uint64_t>(toBase);
  } while (value != 0);
  return out;
}

bool IsConvertBaseError(std::string_view text) { return text.starts_with(errorPrefix()); }

std::string Hex8(uint32_t value) {
  std::string out(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4)
    out[static_cast<size_t>(i)] = kDigits[value & 0xF];
  return out;
}

std::string HexAtLeast4(uint32_t value) {
  std::string out = Hex8(value);
  const size_t firstSignificant = out.find_first_not_of('0');
  // At most four zeros are cut: 0x12A is "0000012A" and gives "012A", while 0x12345 is "00012345"
  // and gives "12345". Zero has no significant digit and gives "0000".
  const size_t cut =
      firstSignificant == std::string::npos ? 4 : std::min<size_t>(firstSignificant, 4);
  return out.substr(cut);
}

std::vector<std::string> SplitChars(std::string_view text) {
  std::vector<std::string> chars;
  chars.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // A lead byte at the very end has no partner and becomes an element of its own.
    const bool pair =
        i + 1 < text.size() && (byte >= 0x81 || (byte == '\r' && text[i + 1] == '\n'));
    chars.emplace_back(text.substr(i, pair ? 2 : 1));
    if (pair)
      ++i;
  }
  return chars;
}

std::string PadLeft(std::string_view text, size_t width, char fill) {
  std::string out;
  // The guard keeps the unsigned subtraction from wrapping; a longer text is returned whole, never
  // cut.
  if (text.size() < width)
    out.assign(width - text.size(), fill);
  out += text;
  return out;
}

} // namespace telvaro
