// SPDX-License-Identifier: GPL-3.0-or-later
// What the fleet benchmarks share: the scripts that name their devices, the value each must read,
// the pause meter and the resident memory.
#pragma once

#include <QTimer>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

namespace telvaro {

inline constexpr int kFleetScripts = 20;
inline constexpr int kFleetHeartbeatSeconds = 30;

long ResidentKilobytes();

double Milliseconds(std::chrono::steady_clock::duration duration);

// The ID the fleet simulator gives its device `number`.
std::string FleetDeviceId(int number);

// What a script must read: the simulator's device `number` answers register address a with
// (number * 100 + a) & 0xFFFF.
struct ExpectedRead {
  std::string device;
  std::string value;
};
// Script k of the run directory's script folder reads holding register address k of the k-th of
// 20 devices spread over a fleet of `devices`; no two of them read the same value.
std::map<std::filesystem::path, ExpectedRead>
WriteFleetScripts(const std::filesystem::path &runDirectory, int devices);

// How late a 5 ms timer fires: its longest gap less its interval is the longest time the event
// loop was kept from serving the window.
class PauseMeter {
public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kTickMilliseconds = 5;

  PauseMeter();
  void restart();
  double longestPauseMilliseconds() const;
  // Whether `moment` fell into the longest pause: what happened then is what held the loop.
  bool withinLongest(Clock::time_point moment) const;

private:
  QTimer timer_;
  Clock::time_point last_;
  Clock::time_point longestStart_;
  Clock::time_point longestEnd_;
};

} // namespace telvaro
