// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/codecs.h"
#include "frame/codepage.h"
#include "frame/hex_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

namespace telvaro {
namespace {

// Pins the value codecs to fixed decimal and hex texts. One table runs through Encode and Decode
// in both directions, further tables hold input that works in one direction only, and two round
// trips cover the whole 16-bit range and a few floats. Expected texts that may hold Chinese are
// written in UTF-8 and go through Utf8ToCp936 before the comparison, since the codecs answer in
// code page 936. The tests share no changing state and can run in any order.
struct CodecCase {
  ValueType type;
  const char *decimal;
  const char *hex;
};

// Pairs that hold in both directions: encode(decimal) == hex and decode(hex) == decimal.
const CodecCase kPairs[] = {
    {ValueType::UInt16, "255", "00FF"},
    {ValueType::UInt16, "65535", "FFFF"},
    {ValueType::UInt16, "0", "0000"},
    {ValueType::Int16, "-1", "FFFF"},
    {ValueType::Int16, "100", "0064"},
    {ValueType::Int16, "-32768", "8000"},
    {ValueType::Int16, "32767", "7FFF"},
    {ValueType::UInt32Abcd, "123456", "0001E240"},
    {ValueType::UInt32Abcd, "2147483647", "7FFFFFFF"},
    {ValueType::UInt32Cdab, "123456", "E2400001"},
    {ValueType::UInt32Cdab, "2147483648", "00008000"},
    {ValueType::UInt32Cdab, "4294967295", "FFFFFFFF"},
    {ValueType::Int32Abcd, "-123456", "FFFE1DC0"},
    {ValueType::Int32Abcd, "123456", "0001E240"},
    {ValueType::Int32Abcd, "-1", "FFFFFFFF"},
    {ValueType::Int32Cdab, "-123456", "1DC0FFFE"},
    {ValueType::FloatAbcd, "12.3", "4144CCCD"},
    {ValueType::FloatAbcd, "1.23", "3F9D70A4"},
    {ValueType::FloatAbcd, "-123.456", "C2F6E979"},
    {ValueType::FloatAbcd, "0.1", "3DCCCCCD"},
    {ValueType::FloatAbcd, "1.0001", "3F800347"},
    {ValueType::FloatAbcd, "0", "00000000"},
    {ValueType::FloatAbcd, "1", "3F800000"},
    {ValueType::FloatAbcd, "1e+006", "49742400"},
    {ValueType::FloatCdab, "12.3", "CCCD4144"},
};

// A row fits here only if its decimal text is the very one Decode writes: "12.7" would encode as
// Int16 but come back as "12". 123456 is 0x0001E240, so Abcd gives "0001E240" and Cdab, with its
// four-digit halves exchanged, "E2400001". UInt32Abcd stops at 2147483647 because its encoder
// answers "0" from 2147483648 on, while UInt32Cdab goes up to 4294967295.
TEST(Codecs, WorkedPairsHoldBothWays) {
  for (const auto &c : kPairs) {
    EXPECT_EQ(Encode(c.type, c.decimal), c.hex) << static_cast<int>(c.type) << " " << c.decimal;
    EXPECT_EQ(Decode(c.type, c.hex), c.decimal) << static_cast<int>(c.type) << " " << c.hex;
  }
}

// These calls repeat pairs from kPairs without going through Encode and Decode. If the table test
// fails and this one passes, the fault lies in the choice by ValueType, not in a codec.
TEST(Codecs, NamedFunctionsMatchTheDispatch) {
  EXPECT_EQ(EncodeUInt16("255"), "00FF");
  EXPECT_EQ(EncodeInt16("-1"), "FFFF");
  EXPECT_EQ(EncodeUInt32Abcd("123456"), "0001E240");
  EXPECT_EQ(EncodeUInt32Cdab("123456"), "E2400001");
  EXPECT_EQ(EncodeInt32Abcd("-123456"), "FFFE1DC0");
  EXPECT_EQ(EncodeInt32Cdab("-123456"), "1DC0FFFE");
  EXPECT_EQ(EncodeFloatAbcd("12.3"), "4144CCCD");
  EXPECT_EQ(EncodeFloatCdab("12.3"), "CCCD4144");
  EXPECT_EQ(DecodeUInt16("FFFF"), "65535");
  EXPECT_EQ(DecodeInt16("FFFF"), "-1");
  EXPECT_EQ(DecodeUInt32Abcd("0001E240"), "123456");
  EXPECT_EQ(DecodeUInt32Cdab("E2400001"), "123456");
  EXPECT_EQ(DecodeInt32Abcd("FFFE1DC0"), "-123456");
  EXPECT_EQ(DecodeInt32Cdab("1DC0FFFE"), "-123456");
  EXPECT_EQ(DecodeFloatAbcd("4144CCCD"), "12.3");
  EXPECT_EQ(DecodeFloatCdab("CCCD4144"), "12.3");
}

// The unsigned encoders answer a bare "0" for a value out of range or a minus sign, yet a padded
// "0000" for empty text. The signed ones wrap instead: 40000 is 0x9C40 and is kept as "9C40", and
// 3000000000 becomes "B2D05E00". Fractions are cut toward zero, so "-12.9" gives -12, "FFFFFFF4".
// Floats too large for 32 bits become infinity, and "1e-50" becomes zero.
TEST(Encoders, OutOfRangeAndOddInput) {
  const struct {
    ValueType type;
    const char *text;
    const char *expected;
  } cases[] = {
      {ValueType::UInt16, "65536", "0"},
      {ValueType::UInt16, "-1", "0"},
      {ValueType::UInt16, "1-", "0"},
      {ValueType::UInt16, "", "0000"},
      {ValueType::Int16, "40000", "9C40"},
      {ValueType::Int16, "12.7", "000C"},
      {ValueType::Int16, "abc", "0000"},
      {ValueType::UInt32Abcd, "2147483648", "0"},
      {ValueType::UInt32Cdab, "4294967296", "0"},
      {ValueType::Int32Abcd, "12.9", "0000000C"},
      {ValueType::Int32Abcd, "-12.9", "FFFFFFF4"},
      {ValueType::Int32Abcd, "3000000000", "B2D05E00"},
      {ValueType::Int32Abcd, "-0.5", "FFFF0000"},
      {ValueType::Int32Abcd, "1e30", "00000000"},
      {ValueType::FloatAbcd, "1e39", "7F800000"},
      {ValueType::FloatAbcd, "-1e39", "FF800000"},
      {ValueType::FloatAbcd, "3.4028235e38", "7F7FFFFF"},
      {ValueType::FloatCdab, "1e39", "00007F80"},
      {ValueType::FloatAbcd, "1e-50", "00000000"},
  };
  // The comparison is on text, not on value, so "0" and "0000" count as different answers.
  for (const auto &c : cases)
    EXPECT_EQ(Encode(c.type, c.text), c.expected) << static_cast<int>(c.type) << " " << c.text;
}

// A minus sign is left out of these texts because it takes the other path and gives "0".
TEST(Encoders, UnsignedEncodersGiveTheConversionMessageForNonDigits) {
  for (const char *text : {"12.5", "+5", " 5", "1e2"}) {
    for (ValueType type : {ValueType::UInt16, ValueType::UInt32Abcd, ValueType::UInt32Cdab}) {
      const std::string result = Encode(type, text);
      EXPECT_TRUE(IsConvertBaseError(result)) << text;
      // SwapWords returns empty text for anything but eight characters, so a Cdab encoder that
      // swapped before looking for the error would lose the message.
      EXPECT_EQ(result, ConvertBase(text, 10, 16)) << "unpadded, unswapped: " << text;
    }
  }
}

// Only UInt16 passes the conversion message on here; the other types turn unreadable text into
// "0", and so do the Cdab types when the text is not eight characters long. Extra leading digits
// are dropped: Int16 reads "0001FFFF" by its low 16 bits as -1, and Int32Abcd reads "1FFFFFFFF" by
// its low 32. Short text is not sign-extended, so "FF" is 255.
TEST(Decoders, OddInput) {
  const struct {
    ValueType type;
    const char *text;
    const char *expected; // UTF-8
  } cases[] = {
      {ValueType::UInt16, "G", "参数错误-G不是一个有效的一十六进制数！"},
      {ValueType::UInt32Cdab, "FFFF", "0"},
      {ValueType::Int32Cdab, "FFFF", "0"},
      {ValueType::FloatCdab, "FFFF", "0"},
      {ValueType::UInt32Cdab, "XYZ", "0"},
      {ValueType::Int16, "", "0"},
      {ValueType::Int16, "FF", "255"},
      {ValueType::Int16, "0001FFFF", "-1"},
      {ValueType::Int16, "G", "0"},
      {ValueType::Int32Abcd, "7FFFFFFF", "2147483647"},
      {ValueType::Int32Abcd, "80000000", "-2147483648"},
      {ValueType::Int32Abcd, "000000FF", "255"},
      {ValueType::Int32Abcd, "1FFFFFFFF", "-1"},
      {ValueType::Int32Abcd, "ZZ", "0"},
      {ValueType::FloatAbcd, "00800000", "1.17549e-038"},
      {ValueType::FloatAbcd, "00000001", "1.4013e-045"},
      {ValueType::FloatAbcd, "7F800000", "inf"},
      {ValueType::FloatAbcd, "FF800000", "-inf"},
      {ValueType::FloatAbcd, "7FC00000", "nan"},
      {ValueType::FloatAbcd, "G", "0"},
      {ValueType::FloatAbcd, "4144cccd", "12.3"},
  };
  // Plain digits pass through Utf8ToCp936 unchanged, so one comparison serves both the numbers and
  // the Chinese message.
  for (const auto &c : cases)
    EXPECT_EQ(Decode(c.type, c.text), Utf8ToCp936(c.expected))
        << static_cast<int>(c.type) << " " << c.text;
}

// Every 16-bit value survives encode then decode, in both integer types.
TEST(Codecs, SixteenBitRoundTripIsExhaustive) {
  // The loop covers both ranges at once: below 0 only the signed pair is tested, from 0 to 32767
  // both, above that only the unsigned pair. The int counter can step past 65535 and end the loop,
  // where a 16-bit one would wrap.
  for (int value = -32768; value <= 65535; ++value) {
    const std::string text = std::to_string(value);
    if (value >= 0) {
      // ASSERT ends the test at the first bad value instead of reporting thousands.
      ASSERT_EQ(DecodeUInt16(EncodeUInt16(text)), text);
    }
    if (value <= 32767) {
      ASSERT_EQ(DecodeInt16(EncodeInt16(text)), text);
    }
  }
}

// The float encoder against the IEEE bits of the value, and the decoder back to six digits.
TEST(Codecs, FloatsMatchIeeeBits) {
  for (float value : {3.14159f, -0.001f, 65504.0f, 1.5e-30f, 7.0e30f, 123456.7f}) {
    char text[64];
    // Nine significant digits are enough to restore any 32-bit float exactly, so the encoder must
    // arrive at the same bits.
    std::snprintf(text, sizeof text, "%.9g", value);
    EXPECT_EQ(EncodeFloatAbcd(text), Hex8(std::bit_cast<uint32_t>(value))) << text;
    char six[64];
    // Six digits match what the decoder writes. The exponent is then filled up to three digits:
    // "1.5e-30" has two after the sign, so one zero goes in and it becomes "1.5e-030". Text
    // without an exponent, such as "123457", stays as it is.
    std::snprintf(six, sizeof six, "%.6g", value);
    std::string expected = six;
    // The display always writes three exponent digits.
    if (const size_t e = expected.find('e'); e != std::string::npos)
      expected.insert(e + 2, 3 - (expected.size() - e - 2), '0');
    EXPECT_EQ(DecodeFloatAbcd(Hex8(std::bit_cast<uint32_t>(value))), expected) << text;
  }
}

// Seven or nine characters give empty text rather than a partial swap.
TEST(SwapWords, SwapsEightCharactersOnly) {
  EXPECT_EQ(SwapWords("0001E240"), "E2400001");
  EXPECT_EQ(SwapWords("0001E24"), "");
  EXPECT_EQ(SwapWords("0001E2400"), "");
  // Characters, not bytes: a double-byte character counts as one of the eight.
  const std::string mixed = Utf8ToCp936("中234567") + "8";
  // The text is nine bytes but eight characters, so the cut falls after 中234 and "5678" moves to
  // the front. A cut after four bytes would leave the "4" in the wrong half.
  EXPECT_EQ(SwapWords(mixed), "5678" + Utf8ToCp936("中23") + "4");
}

} // namespace
} // namespace telvaro
