// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/dial_in.h"

#include "frame/codepage.h"
#include "frame/frame_bytes.h"

#include <algorithm>

namespace telvaro {

namespace {

// Converts registration modes, device IDs and events to text, parses hex digits into bytes, and
// measures the heartbeats at the ends of an arrival. The measuring tests each end with the prefix
// and suffix helpers and returns only lengths and a count, leaving the bytes themselves untouched.
bool startsWith(std::span<const uint8_t> bytes, std::span<const uint8_t> part) {
  return bytes.size() >= part.size() && std::equal(part.begin(), part.end(), bytes.begin());
}

bool endsWith(std::span<const uint8_t> bytes, std::span<const uint8_t> part) {
  return bytes.size() >= part.size() &&
         std::equal(part.begin(), part.end(),
                    bytes.end() - static_cast<std::ptrdiff_t>(part.size()));
}

int hexValue(char digit) {
  if (digit >= '0' && digit <= '9')
    return digit - '0';
  if (digit >= 'A' && digit <= 'F')
    return digit - 'A' + 10;
  if (digit >= 'a' && digit <= 'f')
    return digit - 'a' + 10;
  return -1;
}

} // namespace

std::optional<Registration> RegistrationFromKey(std::string_view cp936Text) {
  if (cp936Text == Cp936<"无">())
    return Registration::None;
  if (cp936Text == Cp936<"首包">())
    return Registration::First;
  if (cp936Text == Cp936<"前缀">())
    return Registration::Prefix;
  return std::nullopt;
}

std::string RegistrationKey(Registration registration) {
  switch (registration) {
  case Registration::None:
    return Cp936<"无">();
  case Registration::Prefix:
    return Cp936<"前缀">();
  case Registration::First:
    break;
  }
  return Cp936<"首包">();
}

std::string DeviceIdText(std::span<const uint8_t> id) {
  // An empty ID passes this test and gives empty text. A single byte outside 0x20 to 0x7E turns
  // the whole ID to hex: 41 0A becomes "410A".
  const bool printable =
      std::all_of(id.begin(), id.end(), [](uint8_t byte) { return byte >= 0x20 && byte < 0x7F; });
  if (printable)
    return std::string(id.begin(), id.end());
  return BytesToHexText(id);
}

std::optional<std::vector<uint8_t>> HexDigitsToBytes(std::string_view text) {
  std::vector<uint8_t> bytes;
  // The first digit of a pair while it waits for its second, or -1. In "7069" the 7 waits, then 0
  // completes 7 * 16 + 0 = 0x70.
  int high = -1;
  for (const char character : text) {
    if (character == ' ' || character == '\t') {
      // A blank may not split a pair, so "7 0" is rejected.
      if (high >= 0)
        return std::nullopt;
      continue;
    }
    const int value = hexValue(character);
    if (value < 0)
      return std::nullopt;
    if (high < 0) {
      high = value;
      continue;
    }
    bytes.push_back(static_cast<uint8_t>(high * 16 + value));
    high = -1;
  }
  if (high >= 0)
    return std::nullopt;
  return bytes;
}

std::string_view DeviceEventName(DeviceEvent event) {
  switch (event) {
  case DeviceEvent::Connected:
    return "connected";
  case DeviceEvent::Registered:
    return "registered";
  case DeviceEvent::Heartbeat:
    return "heartbeat";
  case DeviceEvent::Replaced:
    return "replaced";
  case DeviceEvent::Offline:
    return "offline";
  case DeviceEvent::Gone:
    break;
  }
  return "gone";
}

HeartbeatCut CutHeartbeats(std::span<const uint8_t> bytes, std::span<const uint8_t> heartbeat,
                           const std::function<bool(std::span<const uint8_t>)> &isWhole) {
  HeartbeatCut cut;
  const auto whole = [&isWhole](std::span<const uint8_t> rest) {
    return isWhole && !rest.empty() && isWhole(rest);
  };
  // An empty heartbeat would match at either end without shortening the rest, and the loops below
  // would never finish.
  if (heartbeat.empty() || whole(bytes))
    return cut;
  std::span<const uint8_t> rest = bytes;
  // With heartbeat FE and no isWhole, FE FE 01 03 FE gives lead 2, trail 1 and count 3. An arrival
  // of heartbeats alone is used up here, so the second loop counts none of them again.
  while (startsWith(rest, heartbeat) && !whole(rest)) {
    rest = rest.subspan(heartbeat.size());
    cut.lead += heartbeat.size();
    ++cut.count;
  }
  while (endsWith(rest, heartbeat) && !whole(rest)) {
    rest = rest.first(rest.size() - heartbeat.size());
    cut.trail += heartbeat.size();
    ++cut.count;
  }
  return cut;
}

} // namespace telvaro
