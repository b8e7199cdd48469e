// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ini_text.h"
#include "app/settings.h"
#include "frame/codepage.h"
#include "frame/file_io.h"

#include <gtest/gtest.h>

#include <map>

namespace telvaro {
namespace {

// The template shipped with the program, as the build places it beside the program and the
// package installs it.
std::string templateBytes() {
  return ReadWholeFile(TELVARO_SETTINGS_TEMPLATE).value_or("<missing template>");
}

// The window's initial values: a fresh start with the template looks like the window before any
// settings file existed.
const std::map<std::string_view, std::string_view> kInitialValues = {
    {"CheckBox_ShowData", "真"},          {"CheckBox_ShowTime", "真"},
    {"CheckBox_ShowType", "真"},          {"CheckBox_ShowLength", "真"},
    {"CheckBox_ShowSent", "真"},          {"CheckBox_HexDisplay", "真"},
    {"EditBox_RemoteIp", "192.168.1.90"}, {"EditBox_RemotePort", "3855"},
    {"EditBox_ListenPort", "3855"},       {"EditBox_RepeatInterval", "1000"},
    {"EditBox_Timeout", "100"},
};

TEST(SettingsTemplateTest, HoldsTheWindowsInitialValuesInCodePage936) {
  const std::string bytes = templateBytes();
  for (const SettingEntry &entry : kSettingEntries) {
    const auto initial = kInitialValues.find(entry.control);
    // The local address is replaced by the first address of the host at every start.
    const std::string expected =
        initial == kInitialValues.end() ? "" : Utf8ToCp936(initial->second);
    EXPECT_EQ(SettingsFile::value(bytes, entry), expected) << entry.control;
    if (entry.isSwitch) {
      EXPECT_TRUE(SettingsFile::isOn(bytes, entry)) << entry.control;
    }
  }
  EXPECT_EQ(IniValue(bytes, Utf8ToCp936("数据接收"), Utf8ToCp936("最多行数")), "100000");
  // A fresh install holds a fleet of dialling devices; without the entry the line holds one.
  EXPECT_EQ(SettingsFile::value(bytes, kServerMaxConnectionsEntry), "64");
}

TEST(SettingsTemplateTest, IsLaidOutExactlyAsTheProgramWouldWriteIt) {
  // Writing the same values one by one into an empty file, in the program's own order, must give
  // the template byte for byte: a user's later changes then edit it in place.
  std::string written;
  for (const SettingEntry &entry : kSettingEntries) {
    const auto initial = kInitialValues.find(entry.control);
    if (initial == kInitialValues.end())
      continue;
    written = IniWithValue(written, Utf8ToCp936(entry.section), Utf8ToCp936(entry.key),
                           Utf8ToCp936(initial->second));
    if (entry.control == "CheckBox_HexDisplay")
      written = IniWithValue(written, Utf8ToCp936("数据接收"), Utf8ToCp936("最多行数"), "100000");
    if (entry.control == "EditBox_ListenPort")
      written = IniWithValue(written, Utf8ToCp936(kServerMaxConnectionsEntry.section),
                             Utf8ToCp936(kServerMaxConnectionsEntry.key), "64");
  }
  EXPECT_EQ(templateBytes(), written);
}

} // namespace
} // namespace telvaro
