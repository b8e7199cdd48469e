// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/frame_bytes.h"

#include "frame/hex_text.h"

namespace telvaro {

namespace {

// The value of the hexadecimal digits of one piece, the others skipped.
uint8_t pieceValue(std::string_view piece) {
  // A piece has at most two characters, so the value fits a byte: "3F" gives 0x3F, "G5" gives
  // 0x05.
  unsigned value = 0;
  for (char c : piece) {
    const int digit = HexDigitValue(c);
    if (digit >= 0)
      value = value * 16 + static_cast<unsigned>(digit);
  }
  return static_cast<uint8_t>(value);
}

} // namespace

std::vector<uint8_t> FrameBytes(std::string_view frame) {
  std::vector<uint8_t> bytes;
  bytes.reserve((frame.size() + 1) / 2);
  // substr stops at the end of the text, so an odd last "7" becomes the byte 0x07; the reserve
  // above rounds up for it.
  for (size_t at = 0; at < frame.size(); at += 2)
    bytes.push_back(pieceValue(frame.substr(at, 2)));
  return bytes;
}

std::string BytesToHexText(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t byte : bytes) {
    // The high four bits come first, which is the order FrameBytes reads back.
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

} // namespace telvaro
