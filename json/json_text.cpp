// SPDX-License-Identifier: GPL-3.0-or-later
#include "json/json_text.h"

#include "frame/codepage.h"
#include "frame/full_width.h"
#include "frame/numbers.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <limits>

namespace telvaro::json {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Decoding: zero means "not looked up yet". For the single bytes 0x80..0xFF, kLeadByte marks a
// byte that starts a two-byte character (or none at all); for pairs, kReplacement marks a pair
// that is not a character, whose first byte then becomes U+FFFD alone.
constexpr char16_t kLeadByte = 0xFFFF;
std::atomic<char16_t> singleBytes[128];
std::atomic<char16_t> bytePairs[1 << 16];

// Encoding of the units from U+0080 up (surrogates excluded): zero means "not looked up yet",
// below 0x100 one byte, above it two bytes, high byte first.
std::atomic<uint16_t> encodings[1 << 16];

char16_t singleByte(unsigned char byte) {
  std::atomic<char16_t> &slot = singleBytes[byte - 0x80];
  char16_t unit = slot.load(std::memory_order_relaxed);
  if (unit != 0)
    return unit;
  const std::u16string decoded = Cp936ToUtf16(std::string(1, static_cast<char>(byte)));
  unit = decoded.size() == 1 && decoded[0] != kReplacement ? decoded[0] : kLeadByte;
  slot.store(unit, std::memory_order_relaxed);
  return unit;
}

char16_t bytePair(unsigned char lead, unsigned char trail) {
  std::atomic<char16_t> &slot = bytePairs[lead << 8 | trail];
  char16_t unit = slot.load(std::memory_order_relaxed);
  if (unit != 0)
    return unit;
  const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  const std::u16string decoded = Cp936ToUtf16(std::string_view(pair, 2));
  unit = decoded.size() == 1 ? decoded[0] : kReplacement;
  slot.store(unit, std::memory_order_relaxed);
  return unit;
}

uint16_t encoding(char16_t unit) {
  std::atomic<uint16_t> &slot = encodings[unit];
  uint16_t code = slot.load(std::memory_order_relaxed);
  if (code != 0)
    return code;
  const std::string encoded = Utf16ToCp936(std::u16string_view(&unit, 1));
  if (encoded.size() == 2)
    code = static_cast<uint16_t>(static_cast<unsigned char>(encoded[0]) << 8 |
                                 static_cast<unsigned char>(encoded[1]));
  else
    code = encoded.size() == 1 ? static_cast<unsigned char>(encoded[0]) : uint16_t{'?'};
  slot.store(code, std::memory_order_relaxed);
  return code;
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit < 0xE000; }
// The reader's blanks, and no others: a vertical tab or form feed is part of the token.
bool isBlank(char16_t unit) { return unit == ' ' || unit == '\t' || unit == '\n' || unit == '\r'; }
bool isDigit(char16_t unit) { return unit >= '0' && unit <= '9'; }

} // namespace

std::string_view UpToZero(std::string_view text) { return text.substr(0, text.find('\0')); }

std::u16string_view UpToZero(std::u16string_view text) { return text.substr(0, text.find(u'\0')); }

size_t Cp936ToWide(std::string_view text, char16_t *out, char *ascii) {
  const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
  const size_t size = text.size();
  size_t used = 0;
  for (size_t i = 0; i < size;) {
    // Runs of ASCII, sixteen bytes at a time.
#if defined(__SSE2__)
    while (i + 16 <= size) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
      if (_mm_movemask_epi8(chunk) != 0)
        break;
      const __m128i zero = _mm_setzero_si128();
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out + used), _mm_unpacklo_epi8(chunk, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out + used + 8), _mm_unpackhi_epi8(chunk, zero));
      if (ascii)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(ascii + used), chunk);
      used += 16;
      i += 16;
    }
#endif
    if (i >= size)
      break;
    const unsigned char byte = bytes[i];
    if (byte < 0x80) {
      if (ascii)
        ascii[used] = static_cast<char>(byte);
      out[used++] = byte;
      ++i;
      continue;
    }
    if (ascii)
      ascii[used] = static_cast<char>(0x80);
    char16_t single = singleBytes[byte - 0x80].load(std::memory_order_relaxed);
    if (single == 0)
      single = singleByte(byte);
    if (single != kLeadByte) {
      out[used++] = single;
      ++i;
      continue;
    }
    char16_t unit = kReplacement;
    if (i + 1 < size) {
      unit = bytePairs[byte << 8 | bytes[i + 1]].load(std::memory_order_relaxed);
      if (unit == 0)
        unit = bytePair(byte, bytes[i + 1]);
    }
    out[used++] = unit;
    i += unit == kReplacement ? 1 : 2;
  }
  return used;
}

void AsciiShadow(std::u16string_view text, char *ascii) {
  size_t i = 0;
#if defined(__SSE2__)
  // min(unit, 0x80) with unsigned saturation, then packed to bytes.
  const __m128i limit = _mm_set1_epi16(0x80);
  for (; i + 16 <= text.size(); i += 16) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text.data() + i));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text.data() + i + 8));
    const __m128i lowMin = _mm_subs_epu16(low, _mm_subs_epu16(low, limit));
    const __m128i highMin = _mm_subs_epu16(high, _mm_subs_epu16(high, limit));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(ascii + i), _mm_packus_epi16(lowMin, highMin));
  }
#endif
  for (; i < text.size(); ++i)
    ascii[i] = static_cast<char>(text[i] < 0x80 ? text[i] : 0x80);
}

std::u16string Cp936ToWide(std::string_view text) {
  std::u16string out(text.size(), u'\0');
  out.resize(Cp936ToWide(text, out.data()));
  return out;
}

void AppendCp936(std::string &out, std::u16string_view text, const char16_t *escapes) {
  const size_t start = out.size();
  out.resize(start + text.size() * 2);
  char *to = out.data() + start;
  const size_t size = text.size();
  for (size_t i = 0; i < size; ++i) {
    const char16_t unit = text[i];
    if (unit < 0x80) {
      if (escapes && escapes[unit] != 0) {
        *to++ = '\\';
        *to++ = static_cast<char>(escapes[unit]);
        continue;
      }
      *to++ = static_cast<char>(unit);
      continue;
    }
    if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
      // Code page 936 holds no character outside the basic plane: a pair is one '?', and so is
      // a surrogate on its own.
      if (isHighSurrogate(unit) && i + 1 < size && isLowSurrogate(text[i + 1]))
        ++i;
      *to++ = '?';
      continue;
    }
    const uint16_t code = encoding(unit);
    if (code >= 0x100)
      *to++ = static_cast<char>(code >> 8);
    *to++ = static_cast<char>(code & 0xFF);
  }
  out.resize(static_cast<size_t>(to - out.data()));
}

std::u16string IntegerText(int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::u16string(buffer, result.ptr);
}

std::u16string RealText(double value) {
  if (std::isnan(value))
    return u"null";
  if (std::isinf(value))
    return value < 0 ? u"-1e309" : u"1e309";
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::u16string(buffer, result.ptr);
}

int64_t ReadInteger64(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && isBlank(text[i]))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    negative = text[i++] == '-';
  // Accumulated as a negative number, whose range reaches one further than the positive one.
  int64_t value = 0;
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  for (; i < text.size() && isDigit(text[i]); ++i) {
    const int digit = text[i] - '0';
    if (value < (kMin + digit) / 10) {
      value = kMin;
      for (; i < text.size() && isDigit(text[i]); ++i) {
      }
      break;
    }
    value = value * 10 - digit;
  }
  if (negative)
    return value;
  return value == kMin ? std::numeric_limits<int64_t>::max() : -value;
}

double ReadReal(std::u16string_view text) {
  // The common case, a plain number, is read straight away; whatever else passed the reader's
  // number check goes through the system's decimal reading, which gives the same value for the
  // plain case too.
  char narrow[64];
  if (text.size() < sizeof narrow) {
    size_t size = 0;
    for (char16_t unit : text)
      narrow[size++] = static_cast<char>(unit);
    size_t start = 0;
    const bool negative = size > 0 && narrow[0] == '-';
    if (size > 0 && (narrow[0] == '-' || narrow[0] == '+'))
      start = 1;
    if (start < size && (isDigit(narrow[start]) || narrow[start] == '.')) {
      double value = 0;
      const auto result = std::from_chars(narrow + start, narrow + size, value);
      if (result.ec == std::errc() && result.ptr == narrow + size)
        return negative ? -value : value;
    }
  }
  return ReadDecimal(WideToCp936(text));
}

int64_t ReadStringInteger(std::u16string_view text) {
  const std::string ascii = FullWidthToAscii(WideToCp936(text), FullWidthSet::AllAscii);
  return ReadInteger64(std::u16string(ascii.begin(), ascii.end()));
}

double ReadStringReal(std::u16string_view text) { return ReadDecimal(WideToCp936(text)); }

} // namespace telvaro::json
