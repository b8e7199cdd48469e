// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/codepage.h"

#include <bit>
#include <cerrno>
#include <cstdint>
#include <iconv.h>

namespace telvaro {

namespace {

bool isAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80)
      return false;
  return true;
}

bool isAscii(std::u16string_view text) {
  for (char16_t c : text)
    if (c >= 0x80)
      return false;
  return true;
}

constexpr const char *kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

// One iconv descriptor per direction and thread: descriptors keep shift state and are not safe to
// share between threads; opening one costs far more than a conversion of a short text.
class Converter {
public:
  Converter(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (valid())
      iconv_close(cd_);
  }
  Converter(const Converter &) = delete;
  Converter &operator=(const Converter &) = delete;

  bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts `in`; where the input cannot be converted, skips the character there (its length
  // told by `unitAt`) and writes `replacement` instead. Returns the bytes written.
  std::string run(std::string_view in, size_t (*unitAt)(std::string_view),
                  std::string_view replacement) {
    std::string out;
    if (!valid())
      return out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    out.resize(in.size() * 4 + 16);
    char *src = const_cast<char *>(in.data());
    size_t srcLeft = in.size();
    char *dst = out.data();
    size_t dstLeft = out.size();
    while (srcLeft > 0) {
      if (iconv(cd_, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1))
        break;
      if (errno == E2BIG) {
        const size_t used = out.size() - dstLeft;
        out.resize(out.size() * 2);
        dst = out.data() + used;
        dstLeft = out.size() - used;
        continue;
      }
      // EILSEQ (no such character) or EINVAL (cut off at the end): replace one unit and go on.
      const size_t skip = std::min(unitAt({src, srcLeft}), srcLeft);
      src += skip;
      srcLeft -= skip;
      if (dstLeft < replacement.size() + 16) {
        const size_t used = out.size() - dstLeft;
        out.resize(out.size() * 2 + replacement.size());
        dst = out.data() + used;
        dstLeft = out.size() - used;
      }
      dst = std::copy(replacement.begin(), replacement.end(), dst);
      dstLeft -= replacement.size();
    }
    iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
    out.resize(out.size() - dstLeft);
    return out;
  }

private:
  iconv_t cd_;
};

Converter &converter(const char *to, const char *from) {
  // The four directions the system uses; the names are those of glibc's iconv.
  thread_local Converter toUtf8("UTF-8", "CP936");
  thread_local Converter fromUtf8("CP936", "UTF-8");
  thread_local Converter toUtf16(kUtf16, "CP936");
  thread_local Converter fromUtf16("CP936", kUtf16);
  if (std::string_view(to) == "UTF-8")
    return toUtf8;
  if (std::string_view(from) == "UTF-8")
    return fromUtf8;
  return std::string_view(to) == "CP936" ? fromUtf16 : toUtf16;
}

size_t oneByte(std::string_view) { return 1; }

// A whole UTF-8 sequence when it is well formed, else its first byte alone.
size_t utf8Unit(std::string_view rest) {
  const auto lead = static_cast<unsigned char>(rest[0]);
  const size_t length = lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
  if (length > rest.size())
    return 1;
  for (size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(rest[i]) & 0xC0) != 0x80)
      return 1;
  return length;
}

// A surrogate pair as one character, else one unit: a lone high surrogate is replaced alone and
// the unit after it converted on its own.
size_t utf16Unit(std::string_view rest) {
  if (rest.size() < 4)
    return 2;
  char16_t units[2];
  std::copy_n(rest.data(), 4, reinterpret_cast<char *>(units));
  const bool high = units[0] >= 0xD800 && units[0] < 0xDC00;
  const bool low = units[1] >= 0xDC00 && units[1] < 0xE000;
  return high && low ? 4 : 2;
}

constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";
constexpr char16_t kUtf16Replacement[] = {0xFFFD};

std::string_view bytesOf(std::u16string_view text) {
  return {reinterpret_cast<const char *>(text.data()), text.size() * sizeof(char16_t)};
}

} // namespace

std::string Cp936ToUtf8(std::string_view text) {
  if (isAscii(text))
    return std::string(text);
  return converter("UTF-8", "CP936").run(text, oneByte, kUtf8Replacement);
}

std::string Utf8ToCp936(std::string_view text) {
  if (isAscii(text))
    return std::string(text);
  return converter("CP936", "UTF-8").run(text, utf8Unit, "?");
}

std::u16string Cp936ToUtf16(std::string_view text) {
  if (isAscii(text))
    return std::u16string(text.begin(), text.end());
  const std::string bytes =
      converter(kUtf16, "CP936").run(text, oneByte, bytesOf({kUtf16Replacement, 1}));
  std::u16string out(bytes.size() / sizeof(char16_t), u'\0');
  std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(out.size() * 2),
            reinterpret_cast<char *>(out.data()));
  return out;
}

std::string Utf16ToCp936(std::u16string_view text) {
  if (isAscii(text))
    return std::string(text.begin(), text.end());
  return converter("CP936", kUtf16).run(bytesOf(text), utf16Unit, "?");
}

bool IsUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The continuation count and the least value each lead allows, so overlong forms fail.
    size_t more = 0;
    uint32_t value = 0;
    uint32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
      more = 1, value = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      more = 2, value = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      more = 3, value = lead & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (bytes.size() - i <= more)
      return false;
    for (size_t k = 1; k <= more; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80)
        return false;
      value = (value << 6) | (next & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
      return false;
    i += more + 1;
  }
  return true;
}

} // namespace telvaro
