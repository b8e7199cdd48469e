// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

namespace telvaro {

// One script as stored: every field is the text the file holds (code page 936); the consumers
// interpret it. "假" marks a field the editor did not show.
struct ScriptRecord {
  std::string name;           // the file name without its extension
  std::filesystem::path path; // the file: run directory + "/script/" + file name
  std::string station;
  std::string dataType;
  std::string registerText;
  std::string valueType;
  std::string decimals;
  std::string access;
  std::string upstreamFormula;
  std::string downstreamFormula;
  // The registration ID of the dialling device the script asks; empty for the line's own target.
  std::string device = {};

  bool operator==(const ScriptRecord &) const = default;
};

} // namespace telvaro
