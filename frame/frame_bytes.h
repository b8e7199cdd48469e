// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace telvaro {

// The bytes a frame text puts on the line: the text is cut into pieces of two bytes from its first
// byte on (an odd last byte is a piece of its own); each piece gives the value of the hexadecimal
// digits in it, other characters skipped, 0 when it holds none. Blanks are not removed first, so
// "01 03" gives 01 00 03.
std::vector<uint8_t> FrameBytes(std::string_view frame);

// Received bytes as hex text: "00" to "FF" per byte, upper case, no separators.
std::string BytesToHexText(std::span<const uint8_t> bytes);

} // namespace telvaro
