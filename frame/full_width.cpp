// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/full_width.h"

namespace telvaro {

namespace {

// In code page 936 the full-width forms U+FF01..U+FF5D sit at A3A1..A3FD, in ASCII order, except
// A3A4, which holds the full-width yen sign; the full-width tilde is A1AB, the ideographic space
// A1A1.
char asciiFor(unsigned char lead, unsigned char trail, FullWidthSet set) {
  char ascii = 0;
  if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFD && trail != 0xA4)
    ascii = static_cast<char>(trail - 0x80);
  else if (lead == 0xA1 && trail == 0xAB)
    ascii = '~';
  else if (lead == 0xA1 && trail == 0xA1)
    ascii = ' ';
  if (set == FullWidthSet::AllAscii)
    return ascii;
  const bool letterOrDigit = (ascii >= '0' && ascii <= '9') || (ascii >= 'A' && ascii <= 'Z') ||
                             (ascii >= 'a' && ascii <= 'z');
  return letterOrDigit ? ascii : 0;
}

} // namespace

std::string FullWidthToAscii(std::string_view text, FullWidthSet set) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x81 || i + 1 == text.size()) {
      out.push_back(text[i]);
      continue;
    }
    const auto trail = static_cast<unsigned char>(text[i + 1]);
    if (const char ascii = asciiFor(lead, trail, set)) {
      out.push_back(ascii);
    } else {
      out.push_back(text[i]);
      out.push_back(text[i + 1]);
    }
    ++i;
  }
  return out;
}

} // namespace telvaro
