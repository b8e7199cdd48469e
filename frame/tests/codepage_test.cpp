// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/codepage.h"

#include <gtest/gtest.h>

namespace telvaro {
namespace {

TEST(CodePage, ConvertsChineseBothWays) {
  const std::string gbk = "\xD6\xD0\xCE\xC4"; // 中文
  EXPECT_EQ(Cp936ToUtf8(gbk), "中文");
  EXPECT_EQ(Utf8ToCp936("中文"), gbk);
  EXPECT_EQ(Cp936ToUtf16(gbk), u"中文");
  EXPECT_EQ(Utf16ToCp936(u"中文"), gbk);
  EXPECT_EQ(Cp936ToUtf8("A" + gbk + "1"), "A中文1");
  EXPECT_EQ(Cp936<"写入值错误">(), Utf8ToCp936("写入值错误"));
}

TEST(CodePage, AsciiAndEmptyPassUnchanged) {
  const std::string ascii("abc\0\x7F", 5);
  EXPECT_EQ(Cp936ToUtf8(ascii), ascii);
  EXPECT_EQ(Utf8ToCp936(ascii), ascii);
  EXPECT_EQ(Cp936ToUtf16(""), u"");
  EXPECT_EQ(Utf16ToCp936(u"ok"), "ok");
}

TEST(CodePage, BadInputIsReplacedNotDropped) {
  // A lone lead byte at the end, and a byte that starts no character.
  EXPECT_EQ(Cp936ToUtf8("A\xD6"), "A\xEF\xBF\xBD");
  EXPECT_EQ(Cp936ToUtf8("\xFF"
                        "B"),
            "\xEF\xBF\xBD"
            "B");
  EXPECT_EQ(Cp936ToUtf16("\xFF"), u"\uFFFD");
  // A character code page 936 cannot hold becomes one '?', whatever its length in UTF-8 or UTF-16.
  EXPECT_EQ(Utf8ToCp936("a😀b"), "a?b");
  EXPECT_EQ(Utf16ToCp936(u"a😀b"), "a?b");
  // A lone high surrogate is one '?', and the unit after it stays.
  const char16_t lone[] = {u'a', 0xD83D, u'b', 0};
  EXPECT_EQ(Utf16ToCp936(lone), "a?b");
  // Broken UTF-8: each stray byte becomes '?'.
  EXPECT_EQ(Utf8ToCp936("a\xE4\xB8"
                        "b"),
            "a??b");
}

TEST(CodePage, LongTextsRoundTrip) {
  std::string utf8;
  for (int i = 0; i < 5000; ++i)
    utf8 += "数值型ABC";
  EXPECT_EQ(Cp936ToUtf8(Utf8ToCp936(utf8)), utf8);
  EXPECT_EQ(Utf16ToCp936(Cp936ToUtf16(Utf8ToCp936(utf8))), Utf8ToCp936(utf8));
}

TEST(CodePage, TellsUtf8FromOtherBytes) {
  struct Case {
    const char *bytes;
    bool utf8;
  } const cases[] = {
      {"", true},
      {"plain.json", true},
      {"\xE4\xB8\xAD\xE6\x96\x87", true}, // 中文 in UTF-8
      {"\xF0\x9F\x98\x80", true},         // U+1F600
      {"\xD6\xD0\xCE\xC4", false},        // 中文 in code page 936
      {"\xB1\xC3", false},                // 泵 in code page 936
      {"\xC0\xAF", false},                // overlong "/"
      {"\xED\xA0\x80", false},            // a surrogate
      {"\xF4\x90\x80\x80", false},        // past U+10FFFF
      {"\xE4\xB8", false},                // cut short
  };
  for (const Case &c : cases)
    EXPECT_EQ(IsUtf8(c.bytes), c.utf8) << c.bytes;
}

} // namespace
} // namespace telvaro
