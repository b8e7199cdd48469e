// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace telvaro {

// Which full-width (double-byte) characters of code page 936 are folded to ASCII.
enum class FullWidthSet {
  LettersAndDigits, // what the base conversion accepts as digits
  AllAscii,         // every full-width ASCII form and the ideographic space: for number readings
};

// Replaces the full-width forms of ASCII characters in a code page 936 text by their ASCII forms.
// Walks the text character by character, so a trail byte is never mistaken for a lead byte.
std::string FullWidthToAscii(std::string_view text, FullWidthSet set);

} // namespace telvaro
