// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace telvaro {

// The CRC-16/MODBUS check of a frame given as hex text, as four hexadecimal digits, low byte first:
// the order in which it travels, so it is appended as it is ("010300000001" gives "840A"). Digits
// are read in pairs from the first; a pair that is not a hexadecimal byte counts as 0x00 and a
// last, unpaired digit is ignored.
std::string FrameCrc(std::string_view hexText);

// True when the last four characters of a received frame are exactly FrameCrc of the rest.
bool CheckFrameCrc(std::string_view hexText);

// The CRC-16/MODBUS of bytes as a number; on the wire its low byte goes first.
uint16_t Crc16(std::span<const uint8_t> bytes);

// The LRC of MODBUS ASCII: the two's complement of the bytes' sum, modulo 256.
uint8_t Lrc(std::span<const uint8_t> bytes);

} // namespace telvaro
