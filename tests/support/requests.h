// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "frame/crc.h"

#include <cstdio>
#include <string>

namespace telvaro {

// A request frame with its CRC: station, function, start address and count (or value).
inline std::string Request(int station, int function, int address, int count) {
  char body[13];
  std::snprintf(body, sizeof body, "%02X%02X%04X%04X", station & 0xFF, function & 0xFF,
                address & 0xFFFF, count & 0xFFFF);
  return body + FrameCrc(body);
}

} // namespace telvaro
