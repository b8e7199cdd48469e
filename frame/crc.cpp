// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/crc.h"

#include "frame/hex_text.h"
#include "frame/numbers.h"

#include <cstdint>

namespace telvaro {

namespace {

// A pair read as the base conversion reads it; anything it refuses counts as 0x00. Plain digits
// take the short way.
uint8_t pairByte(std::string_view pair) {
  const int high = HexDigitValue(pair[0]);
  const int low = HexDigitValue(pair[1]);
  if (high >= 0 && low >= 0)
    return static_cast<uint8_t>(high * 16 + low);
  // Full-width digits also get through here, since the base conversion folds them to ASCII. Its
  // error text never starts with a digit, so ReadInteger turns it into 0.
  return static_cast<uint8_t>(ReadInteger(ConvertBase(pair, 16, 10)));
}

// Works from the least significant bit: the bit shifted out decides whether the reversed
// polynomial is XORed in.
uint16_t crcStep(uint16_t crc, uint8_t byte) {
  crc ^= byte;
  for (int bit = 0; bit < 8; ++bit)
    crc =
        (crc & 1u) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001u) : static_cast<uint16_t>(crc >> 1);
  return crc;
}

} // namespace

uint16_t Crc16(std::span<const uint8_t> bytes) {
  uint16_t crc = 0xFFFF;
  for (uint8_t byte : bytes)
    crc = crcStep(crc, byte);
  return crc;
}

uint8_t Lrc(std::span<const uint8_t> bytes) {
  uint8_t sum = 0;
  for (uint8_t byte : bytes)
    sum = static_cast<uint8_t>(sum + byte);
  // Negation modulo 256: a sum of 0x04 gives 0xFC.
  return static_cast<uint8_t>(-sum);
}

std::string FrameCrc(std::string_view hexText) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i + 1 < hexText.size(); i += 2)
    crc = crcStep(crc, pairByte(hexText.substr(i, 2)));
  // Hex8 gives eight digits, so the CRC fills the last four: 0x0A84 gives "0A84" and is returned
  // as "840A".
  const std::string digits = Hex8(crc).substr(4);
  return digits.substr(2) + digits.substr(0, 2);
}

bool CheckFrameCrc(std::string_view hexText) {
  // Keeps the subtraction below from wrapping. The final comparison is on text, so lower-case
  // check digits do not match.
  if (hexText.size() < 4)
    return false;
  const size_t bodyLength = hexText.size() - 4;
  return FrameCrc(hexText.substr(0, bodyLength)) == hexText.substr(bodyLength);
}

} // namespace telvaro
