// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/codepage.h"
#include "frame/hex_text.h"

#include <gtest/gtest.h>

namespace telvaro {
namespace {

// Checks number-base conversion, the hex padding helpers and the splitting of text into
// characters. All of them work on code page 936 text, so cases with Chinese are written in UTF-8
// and converted on the way in and out. ConvertBase reports errors in its return value, and callers
// tell them from a number with IsConvertBaseError.
struct ConvertCase {
  const char *text; // UTF-8; converted to code page 936 before the call
  int from;
  int to;
  const char *expected; // UTF-8
};

// "zz" in base 36 is 35 * 36 + 35 = 1295. Full-width digits count as their plain forms, empty text
// reads as 0, and leading zeros survive only when both bases are equal, as in "00ff" to "00FF". A
// message quotes the input in upper case.
TEST(ConvertBase, ConvertsAndReportsAsTheOperatorSeesIt) {
  const ConvertCase cases[] = {
      {"ff", 16, 10, "255"},
      {"255", 10, 16, "FF"},
      {"000A", 16, 10, "10"},
      {"FFFF", 16, 2, "1111111111111111"},
      {"1111", 2, 10, "15"},
      {"4294967295", 10, 16, "FFFFFFFF"},
      {"18446744073709551615", 10, 16, "FFFFFFFFFFFFFFFF"},
      {"zz", 36, 10, "1295"},
      {"", 16, 10, "0"},
      {"0", 10, 2, "0"},
      {"00ff", 16, 16, "00FF"},
      {"ＦＦ", 16, 10, "255"},
      {"ｆ１", 16, 10, "241"},
      {"1g", 16, 10, "参数错误-1G不是一个有效的一十六进制数！"},
      {"12.5", 10, 16, "参数错误-12.5不是一个有效的一十进制数！"},
      {"-5", 10, 16, "参数错误--5不是一个有效的一十进制数！"},
      {" 1", 10, 16, "参数错误- 1不是一个有效的一十进制数！"},
      {"12", 2, 10, "参数错误-12不是一个有效的二进制数！"},
      {"中", 36, 10, "参数错误-中不是一个有效的三十六进制数！"},
      {"Z", 11, 10, "参数错误-Z不是一个有效的一十一进制数！"},
      {"9", 8, 10, "参数错误-9不是一个有效的八进制数！"},
      {"K", 20, 10, "参数错误-K不是一个有效的二十进制数！"},
      // One past 2^64 - 1 cannot be held exactly: refused as an invalid number.
      {"18446744073709551616", 10, 16, "参数错误-18446744073709551616不是一个有效的一十进制数！"},
      {"10", 1, 10, "参数错误-进制只能在2-36之间"},
      {"10", 10, 37, "参数错误-进制只能在2-36之间"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ConvertBase(Utf8ToCp936(c.text), c.from, c.to), Utf8ToCp936(c.expected))
        << c.text << " " << c.from << "->" << c.to;
  }
}

TEST(ConvertBase, LeavesTrailBytesOfDoubleByteCharactersAlone) {
  // 0xB0 0x61 is one character whose trail byte is the code of 'a': it must not be upper-cased.
  const std::string text = "\xB0\x61";
  // The message quotes the input, so finding the two bytes unchanged in it shows that the trail
  // byte was not altered.
  const std::string result = ConvertBase(text, 16, 10);
  EXPECT_NE(result.find(text), std::string::npos);
  EXPECT_TRUE(IsConvertBaseError(result));
  EXPECT_FALSE(IsConvertBaseError("255"));
}

// Each value goes from decimal to the base and back, so an error in either direction shows.
TEST(ConvertBase, RoundTripsEvery32BitBoundary) {
  for (uint64_t value : {0ull, 1ull, 255ull, 65535ull, 65536ull, 2147483647ull, 4294967295ull}) {
    const std::string decimal = std::to_string(value);
    for (int base = 2; base <= 36; ++base)
      EXPECT_EQ(ConvertBase(ConvertBase(decimal, 10, base), base, 10), decimal) << base;
  }
}

// Padding never cuts: 74565 is 0x12345 and keeps its five digits.
TEST(HexWidths, PadAndTrimAsDocumented) {
  EXPECT_EQ(Hex8(255), "000000FF");
  EXPECT_EQ(Hex8(0xDEADBEEF), "DEADBEEF");
  EXPECT_EQ(HexAtLeast4(255), "00FF");
  EXPECT_EQ(HexAtLeast4(74565), "12345");
  EXPECT_EQ(HexAtLeast4(0), "0000");
  EXPECT_EQ(HexAtLeast4(4294967295u), "FFFFFFFF");
  EXPECT_EQ(PadLeft("1", 2), "01");
  EXPECT_EQ(PadLeft("123", 2), "123");
  EXPECT_EQ(PadLeft("C", 4, 'F'), "FFFC");
}

// Only the order CR then LF makes one character; "\n\r" stays two.
TEST(SplitChars, CountsDoubleByteCharactersAndCrLfAsOne) {
  EXPECT_EQ(SplitChars("0103").size(), 4u);
  EXPECT_EQ(SplitChars(Utf8ToCp936("中12")), (std::vector<std::string>{"\xD6\xD0", "1", "2"}));
  EXPECT_EQ(SplitChars("\r\n").size(), 1u);
  EXPECT_EQ(SplitChars("\n\r").size(), 2u);
  // A lead byte at the very end stands alone.
  EXPECT_EQ(SplitChars("1\xD6"), (std::vector<std::string>{"1", "\xD6"}));
  EXPECT_TRUE(SplitChars("").empty());
}

} // namespace
} // namespace telvaro
