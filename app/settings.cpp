// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings.h"

#include "app/ini_text.h"
#include "frame/codepage.h"
#include "frame/file_io.h"

#include <charconv>
#include <limits>

namespace telvaro {

// Looks up and changes setup.ini entries through the file's whole text, with section and key names
// converted to code page 936 first. Nothing is cached: the member reads load the file on each
// call, while the static forms search text the caller already holds, which keeps several lookups
// consistent. The free functions turn stored text into numbers.
SettingsFile::SettingsFile(const std::filesystem::path &runDirectory)
    : path_(runDirectory / "setup.ini") {}

std::string SettingsFile::contents() const { return ReadWholeFile(path_).value_or(""); }

std::string SettingsFile::value(const SettingEntry &entry) const {
  return value(contents(), entry);
}

std::string SettingsFile::value(std::string_view contents, const SettingEntry &entry) {
  return IniValue(contents, Utf8ToCp936(entry.section), Utf8ToCp936(entry.key));
}

// The comparison is exact and values keep their blanks, so the word with a space before it reads
// as off.
bool SettingsFile::isOn(std::string_view contents, const SettingEntry &entry) {
  return value(contents, entry) == Cp936<"真">();
}

bool SettingsFile::isOn(const SettingEntry &entry) const { return isOn(contents(), entry); }

bool SettingsFile::saveText(const SettingEntry &entry, std::string_view cp936Text) {
  const std::string updated =
      IniWithValue(contents(), Utf8ToCp936(entry.section), Utf8ToCp936(entry.key), cp936Text);
  return ReplaceFile(path_, updated);
}

bool SettingsFile::saveSwitch(const SettingEntry &entry, bool on) {
  return saveText(entry, on ? Cp936<"真">() : Cp936<"假">());
}

int PositiveSetting(std::string_view contents, const SettingEntry &entry, int fallback) {
  const std::string value = SettingsFile::value(contents, entry);
  const size_t first = value.find_first_not_of(" \t");
  if (first == std::string::npos)
    return fallback;
  // A non-blank character exists here, so the last search cannot fail. For " 250 " first is 1 and
  // the last digit is at 3, giving length 3.
  const std::string_view digits =
      std::string_view(value).substr(first, value.find_last_not_of(" \t") + 1 - first);
  // from_chars alone would accept "-5" and would read "12abc" as 12.
  if (digits.find_first_not_of("0123456789") != std::string_view::npos)
    return fallback;
  int number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // On overflow from_chars leaves number at 0, which would otherwise turn 99999999999 into the
  // fallback.
  if (error == std::errc::result_out_of_range)
    return std::numeric_limits<int>::max();
  return number > 0 ? number : fallback;
}

std::optional<int> ComPortNumber(std::string_view name) {
  // Four characters are the least that leave a digit after the prefix, so "COM" alone is refused
  // before its digits are read.
  if (name.size() < 4 || (name[0] != 'C' && name[0] != 'c') || (name[1] != 'O' && name[1] != 'o') ||
      (name[2] != 'M' && name[2] != 'm'))
    return std::nullopt;
  const std::string_view digits = name.substr(3);
  // from_chars would take a sign; a port number is digits only.
  if (digits.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  int number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // Overflow gives none here instead of the largest int. "COM0" is refused too, while "COM007"
  // gives 7.
  if (error != std::errc() || number < 1)
    return std::nullopt;
  return number;
}

std::map<int, std::string> SettingsFile::serialPortOverrides() const {
  std::map<int, std::string> ports;
  for (const auto &[key, device] : IniEntries(contents(), "SerialPorts")) {
    const std::optional<int> number = ComPortNumber(key);
    const size_t first = device.find_first_not_of(" \t");
    if (!number || first == std::string::npos)
      continue;
    // emplace keeps an existing number, so of "COM3" and "com03" the earlier line wins.
    ports.emplace(*number, device.substr(first, device.find_last_not_of(" \t") - first + 1));
  }
  return ports;
}

} // namespace telvaro
