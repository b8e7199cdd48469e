// SPDX-License-Identifier: GPL-3.0-or-later
#include "json/json_text.h"

#include "frame/codepage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace telvaro::json {
namespace {

// The table-driven conversions must agree with the frame toolkit's, byte for byte.
TEST(JsonCodePage, DecodesEveryByteAndPairLikeTheFrameConverter) {
  // The byte stands last, after 'x', so this covers a lead byte whose trail byte is missing at the
  // end of the text.
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    const std::string single = {'x', static_cast<char>(lead)};
    ASSERT_EQ(Cp936ToWide(single), Cp936ToUtf16(single)) << lead;
    // Trail 0 is a real byte here, because the initializer list gives the string its length. The
    // 'y' behind the pair shows whether a converter took one byte or two.
    for (int trail = 0; trail <= 0xFF; ++trail) {
      const std::string text = {static_cast<char>(lead), static_cast<char>(trail), 'y'};
      ASSERT_EQ(Cp936ToWide(text), Cp936ToUtf16(text)) << lead << " " << trail;
    }
  }
}

TEST(JsonCodePage, EncodesEveryBasicPlaneCharacterLikeTheFrameConverter) {
  for (char32_t c = 1; c < 0x10000; ++c) {
    // Halves of surrogate pairs are no characters on their own;
    // SurrogatesBecomeOneQuestionMarkEach covers them.
    if (c >= 0xD800 && c < 0xE000)
      continue;
    const std::u16string text = {u'a', static_cast<char16_t>(c), u'b'};
    ASSERT_EQ(WideToCp936(text), Utf16ToCp936(text)) << static_cast<uint32_t>(c);
  }
}

TEST(JsonCodePage, RandomBytesConvertLikeTheFrameConverter) {
  std::mt19937 random(936);
  std::uniform_int_distribution<int> byte(1, 255);
  for (int round = 0; round < 2000; ++round) {
    // Lengths run from 0 to 39 and start over, so the empty text is converted too.
    std::string text(static_cast<size_t>(round % 40), '\0');
    for (char &c : text)
      c = static_cast<char>(byte(random));
    const std::u16string wide = Cp936ToWide(text);
    ASSERT_EQ(wide, Cp936ToUtf16(text));
    // The two encoders are compared with each other and not with `text`, since random bytes need
    // not form valid pairs and may not come back unchanged.
    ASSERT_EQ(WideToCp936(wide), Utf16ToCp936(wide));
  }
}

TEST(JsonCodePage, SurrogatesBecomeOneQuestionMarkEach) {
  EXPECT_EQ(WideToCp936(u"a\U0001F600b"), "a?b");
  // A lone half must not take its neighbour with it: the quote after the first 0xD800 has to
  // survive. The array has no terminator, hence the explicit length of 6.
  const char16_t lone[] = {u'"', 0xD800, u'"', 0xDC00, u'x', 0xD800};
  EXPECT_EQ(WideToCp936(std::u16string_view(lone, 6)), "\"?\"?x?");
}

TEST(JsonNumberText, RealsGetTheShortestTextThatReadsBack) {
  // Infinity is written as 1e309, which lies above the largest double (about 1.8e308) and so reads
  // back as infinity. NaN has no such number and becomes null.
  const struct {
    double value;
    const char16_t *text;
  } cases[] = {
      {0.1, u"0.1"},
      {1.0, u"1"},
      {-2.5, u"-2.5"},
      {1e21, u"1e+21"},
      {1.0 / 3.0, u"0.3333333333333333"},
      {5e-324, u"5e-324"},
      {std::numeric_limits<double>::infinity(), u"1e309"},
      {-std::numeric_limits<double>::infinity(), u"-1e309"},
      {std::nan(""), u"null"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(RealText(c.value), c.text) << c.value;
  for (double value : {0.1, 1.0 / 3.0, 5e-324, 1.7976931348623157e308, -123.456e-7})
    EXPECT_EQ(ReadReal(RealText(value)), value);
  EXPECT_EQ(ReadReal(u"1e309"), std::numeric_limits<double>::infinity());
}

TEST(JsonNumberText, IntegerReadingClampsAndStops) {
  // Reading stops at the first character that is no digit, so "-17x" gives -17, and text without
  // leading digits gives 0. One past INT64_MAX clamps instead of wrapping to a negative value.
  const struct {
    const char16_t *text;
    int64_t value;
  } cases[] = {
      {u"42", 42},
      {u" \t-17x", -17},
      {u"\r\n 8", 8},
      {u"\v8", 0}, // only TAB, LF, CR and space are blanks
      {u"\f8", 0},
      {u"+7", 7},
      {u"9223372036854775807", INT64_MAX},
      {u"9223372036854775808", INT64_MAX},
      {u"-9223372036854775808", INT64_MIN},
      {u"-99999999999999999999", INT64_MIN},
      {u"abc", 0},
      {u"", 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ReadInteger64(c.text), c.value);
  // INT64_MIN has no positive counterpart in 64 bits, so a conversion that negated the value first
  // would overflow here.
  EXPECT_EQ(IntegerText(INT64_MIN), u"-9223372036854775808");
}

} // namespace
} // namespace telvaro::json
