// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace telvaro {

// What one poll of one script gave, as the poller hands it on to whoever keeps results.
struct PollResult {
  // When the request went out (or, for a script that formed none, when it was passed over).
  std::chrono::system_clock::time_point time;
  std::filesystem::path path;
  // The value after the upstream formula, or the check message (code page 936).
  std::string value;
  std::string frame;
  std::string answer;
  // The registration ID of the device that answered on the server line; empty when none.
  std::string device = {};
};

// The script's name: its file name without ".json", as the file system spells it.
inline std::string ScriptNameOf(const PollResult &result) { return result.path.stem().string(); }

} // namespace telvaro
