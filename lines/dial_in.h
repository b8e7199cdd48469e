// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace telvaro {

// How a device that dials in makes itself known. DTUs send a fixed text, their IMEI or ICCID, when
// they connect, and some put the same bytes in front of every packet.
enum class Registration {
  None,   // known by address and port alone
  First,  // the first arrival that is not a frame is the device's ID
  Prefix, // as First, and every later arrival starts with the ID
};

// The stored names "无", "首包", "前缀" (code page 936); none for any other text.
std::optional<Registration> RegistrationFromKey(std::string_view cp936Text);
std::string RegistrationKey(Registration registration);

// What the server line does with the devices that dial in.
struct DialInOptions {
  int maxConnections = 1;
  Registration registration = Registration::First;
  // The heartbeat packet's bytes; empty when the devices send none.
  std::vector<uint8_t> heartbeat;
  // A device silent this long is taken as dead and its connection closed; 0 never.
  int heartbeatTimeoutSeconds = 0;
  // Heartbeats go into the traffic log only when asked for: a fleet would fill it.
  bool logHeartbeats = false;

  // The first arrival of a new connection within this time may be its registration.
  static constexpr std::chrono::milliseconds kRegistrationWindow{3000};
  // Bytes that follow the registration within this time belong to it (a packet split on the way).
  static constexpr std::chrono::milliseconds kRegistrationGather{50};
};

// A device ID as shown and as scripts name it: the text itself when every byte is printable ASCII,
// otherwise the bytes as upper-case hex digits.
std::string DeviceIdText(std::span<const uint8_t> id);

// Bytes written as hex digits ("FE", "70 69 6E 67"): blanks between bytes are allowed; none when
// anything else is there or a digit lacks its pair.
std::optional<std::vector<uint8_t>> HexDigitsToBytes(std::string_view text);

// What happened to a connection, for the device list and `telvaro-cli devices`.
enum class DeviceEvent { Connected, Registered, Heartbeat, Replaced, Offline, Gone };
// "connected", "registered", "heartbeat", "replaced", "offline", "gone".
std::string_view DeviceEventName(DeviceEvent event);

// One connection of the server line, held or recently ended.
struct DialInConnection {
  int64_t id = 0;
  std::string device; // DeviceIdText of the registration; empty before or without one
  std::string address;
  uint16_t port = 0;
  std::chrono::system_clock::time_point connectedAt;
  std::chrono::system_clock::time_point lastSeen;
  int64_t heartbeats = 0;
  bool online = true;
};

// The heartbeats at either end of an arrival. `lead` bytes at the start and `trail` bytes at the
// end are whole heartbeats; what lies between is the rest of the arrival.
struct HeartbeatCut {
  size_t lead = 0;
  size_t trail = 0;
  size_t count = 0; // heartbeats found
};
// Whole heartbeats at the start and the end of `bytes`, each end repeated; an arrival that is
// nothing but heartbeats is all lead. Nothing is cut when `heartbeat` is empty. `isWhole` protects
// an answer whose own bytes look like a heartbeat: cutting stops as soon as it says the bytes left
// are a whole answer, and nothing is cut when the arrival as it came is one.
HeartbeatCut CutHeartbeats(std::span<const uint8_t> bytes, std::span<const uint8_t> heartbeat,
                           const std::function<bool(std::span<const uint8_t>)> &isWhole = {});

} // namespace telvaro
