// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ini_text.h"

#include <gtest/gtest.h>

namespace telvaro {
namespace {

const char *const kFile = "; kept comment\r\n"
                          "[Mode]\r\n"
                          "Timeout=100\r\n"
                          "  Interval = 1000 \r\n"
                          "Formula=%s=10\r\n"
                          "\r\n"
                          "[Other]\r\n"
                          "timeout=7\r\n";

TEST(IniValue, ReadsValuesVerbatim) {
  const struct {
    const char *section;
    const char *key;
    const char *expected;
  } cases[] = {
      {"Mode", "Timeout", "100"},     {"mode", "TIMEOUT", "100"},
      {"Mode", "Interval", " 1000 "}, // blanks around the value stay
      {"Mode", "Formula", "%s=10"},   {"Other", "Timeout", "7"},
      {"Mode", "Missing", ""},        {"Missing", "Timeout", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(IniValue(kFile, c.section, c.key), c.expected) << c.section << "." << c.key;
  EXPECT_EQ(IniValue("", "Mode", "Timeout"), "");
  // Case folds for ASCII letters only, never for the second byte of a double-byte character.
  EXPECT_EQ(IniValue("[A]\r\n\x81\x61=1\r\n", "A", "\x81\x41"), "");
  EXPECT_EQ(IniValue("[A]\r\n\x81\x61=1\r\n", "a", "\x81\x61"), "1");
  EXPECT_EQ(IniValue("[A]\nk=v", "A", "k"), "v");
}

TEST(IniValue, CutsLongValues) {
  const std::string value(20000, 'x');
  EXPECT_EQ(IniValue("[A]\r\nk=" + value + "\r\n", "A", "k").size(), kMaxIniValueBytes);
}

TEST(IniWithValue, ChangesOnlyTheEntry) {
  const struct {
    const char *text;
    const char *section;
    const char *key;
    const char *value;
    const char *expected;
  } cases[] = {
      // Replaced in place; every other line and its line break unchanged.
      {kFile, "Mode", "Timeout", "250",
       "; kept comment\r\n[Mode]\r\nTimeout=250\r\n  Interval = 1000 \r\nFormula=%s=10\r\n\r\n"
       "[Other]\r\ntimeout=7\r\n"},
      // A new key goes after the last entry of its section.
      {kFile, "Other", "Port", "3855",
       "; kept comment\r\n[Mode]\r\nTimeout=100\r\n  Interval = 1000 \r\nFormula=%s=10\r\n\r\n"
       "[Other]\r\ntimeout=7\r\nPort=3855\r\n"},
      {kFile, "Mode", "Port", "1",
       "; kept comment\r\n[Mode]\r\nTimeout=100\r\n  Interval = 1000 "
       "\r\nFormula=%s=10\r\nPort=1\r\n"
       "\r\n[Other]\r\ntimeout=7\r\n"},
      // A new section goes to the end, after a blank line.
      {kFile, "New", "k", "v",
       "; kept comment\r\n[Mode]\r\nTimeout=100\r\n  Interval = 1000 \r\nFormula=%s=10\r\n\r\n"
       "[Other]\r\ntimeout=7\r\n\r\n[New]\r\nk=v\r\n"},
      {"", "A", "k", "v", "[A]\r\nk=v\r\n"},
      {"[A]\nx=1", "A", "k", "v", "[A]\nx=1\nk=v\n"},
      {"[A]\r\nk=old", "A", "k", "", "[A]\r\nk="},
      // A lone CR at the end stays on its line; the new entry gets a line of its own.
      {"[A]\r", "A", "k", "v", "[A]\r\r\nk=v\r\n"},
      {"[A]\r\nx=1\r", "B", "k", "v", "[A]\r\nx=1\r\r\n\r\n[B]\r\nk=v\r\n"},
      // A value can never add lines to the file.
      {"", "A", "k", "1\r\n[B]\nx=2", "[A]\r\nk=1  [B] x=2\r\n"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(IniWithValue(c.text, c.section, c.key, c.value), c.expected) << c.key;
}

TEST(IniEntries, ListsASectionInOrder) {
  const auto entries = IniEntries(kFile, "MODE");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1], (std::pair<std::string, std::string>{"Interval", " 1000 "}));
  EXPECT_TRUE(IniEntries(kFile, "None").empty());
}

} // namespace
} // namespace telvaro
