// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/answers.h"
#include "frame/codepage.h"
#include "frame/crc.h"

#include <gtest/gtest.h>

namespace telvaro {
namespace {

// Expected texts are written in UTF-8 here while the checks answer in code page 936, so they are
// converted before comparing. Plain digits come out unchanged.
std::string gbk(const char *utf8) { return Utf8ToCp936(utf8); }

// A frame with several faults must report the earliest check that fails, so most failing rows
// spoil one thing and leave the earlier checks satisfied. Station "17" is compared as a number
// with the byte 01. The unusable type choices at the end of the first RTU group expect an empty
// text, not a message.
TEST(CheckReadAnswer, ChecksTheFrameStationAndLengthInThatOrder) {
  const struct {
    Framing framing;
    const char *station;
    const char *dataType;
    const char *valueType;
    const char *answer;
    const char *expected; // UTF-8
  } cases[] = {
      {Framing::Rtu, "1", "0", "0", "010302007BF867", "123"},
      {Framing::Rtu, "1", "0", "1", "01030200FFF804", "255"},
      {Framing::Rtu, "1", "1", "-1", "010101019048", "1"},
      {Framing::Rtu, "1", "0", "0", "", "报文效验错误"},
      {Framing::Rtu, "1", "0", "0", "010302007BF868", "报文效验错误"},
      // Digits in either case are the same bytes.
      {Framing::Rtu, "1", "0", "0", "010302007bf867", "123"},
      {Framing::Rtu, "2", "0", "0", "010302007BF867", "站号效验错误"},
      {Framing::Rtu, "17", "0", "0", "010302007BF867", "站号效验错误"},
      // An exception answer is shorter than any data answer.
      {Framing::Rtu, "1", "0", "0", "018302C0F1", "数据长度效验错误"},
      {Framing::Rtu, "1", "0", "2", "010302007BF867", "数据长度效验错误"},
      {Framing::Rtu, "1", "1", "-1", "010302007BF867", "数据长度效验错误"},
      {Framing::Rtu, "1", "0", "-1", "010302007BF867", ""},
      {Framing::Rtu, "1", "0", "假", "010302007BF867", ""},
      {Framing::Rtu, "1", "2", "0", "010302007BF867", ""},
      // Modbus TCP has no CRC: the header is the frame's check.
      {Framing::ModbusTcp, "1", "0", "0", "000700000005010302007B", "123"},
      {Framing::ModbusTcp, "1", "0", "0", "000700000006010302007B", "报文效验错误"},
      {Framing::ModbusTcp, "1", "0", "0", "000700010005010302007B", "报文效验错误"},
      {Framing::ModbusTcp, "2", "0", "0", "000700000005010302007B", "站号效验错误"},
      {Framing::ModbusTcp, "1", "0", "2", "000700000005010302007B", "数据长度效验错误"},
      // ":010302007B7F" and the same with a wrong LRC.
      {Framing::Ascii, "1", "0", "0",
       "3A303130333032303037423746"
       "0D0A",
       "123"},
      {Framing::Ascii, "1", "0", "0", "3A303130333032303037423746", "报文效验错误"},
      {Framing::Ascii, "1", "0", "0",
       "3A303130333032303037423745"
       "0D0A",
       "报文效验错误"},
  };
  // The value type is converted too because one row passes a non-ASCII text.
  for (const auto &c : cases)
    EXPECT_EQ(CheckReadAnswer(c.framing, c.station, c.dataType, gbk(c.valueType), c.answer),
              gbk(c.expected))
        << c.answer << " " << c.valueType;
}

// The three types differ in word order. Type 6 reads 4144CCCD as it stands, while types 5 and 3
// have the low word first: 1DC0FFFE is FFFE1DC0, or -123456, and E2400001 is 0001E240, or 123456.
TEST(CheckReadAnswer, DecodesTwoRegisterValuesFromTheirDigits) {
  // The CRC is computed from the body, so these rows depend on FrameCrc and exercise the decoding,
  // not the checksum.
  auto answer = [](const std::string &body) { return body + FrameCrc(body); };
  EXPECT_EQ(CheckReadAnswer(Framing::Rtu, "1", "0", "6", answer("0103044144CCCD")), "12.3");
  EXPECT_EQ(CheckReadAnswer(Framing::Rtu, "1", "0", "5", answer("0103041DC0FFFE")), "-123456");
  EXPECT_EQ(CheckReadAnswer(Framing::Rtu, "1", "0", "3", answer("010304E2400001")), "123456");
}

// Bits are taken from the lowest of each byte upwards: 05 gives 1, 0, 1 and five zeros, then 01
// gives the ninth bit as 1 and the tenth as 0. The six remaining bits of the second byte are
// padding and must not appear as values.
TEST(CheckBlockReadAnswer, GivesEveryValueOrTheFirstFailedCheck) {
  auto answer = [](const std::string &body) { return body + FrameCrc(body); };
  const struct {
    const char *dataType;
    const char *valueType;
    // The count decides the length the answer must have: three single registers need six data
    // bytes, so four fail, and ten bits need two bytes, so one fails.
    int count;
    std::string answer;
    std::vector<std::string> values;
    const char *failure; // UTF-8
  } cases[] = {
      {"0", "0", 3, answer("010306007B0002FFFF"), {"123", "2", "65535"}, ""},
      {"0", "1", 2, answer("01030400FFFFFE"), {"255", "-2"}, ""},
      {"0", "6", 2, answer("0103084144CCCD00000000"), {"12.3", "0"}, ""},
      {"1", "-1", 10, answer("0101020501"), {"1", "0", "1", "0", "0", "0", "0", "0", "1", "0"}, ""},
      {"0", "0", 3, answer("010304007B0002"), {}, "数据长度效验错误"},
      {"1", "-1", 10, answer("01010105"), {}, "数据长度效验错误"},
      {"0", "0", 3, "010306007B0002FFFF0000", {}, "报文效验错误"},
  };
  for (const auto &c : cases) {
    const BlockValues block =
        CheckBlockReadAnswer(Framing::Rtu, "1", c.dataType, c.valueType, c.count, c.answer);
    // Both fields are compared in every row, so a failed check must leave no values behind and a
    // good answer must leave the failure empty.
    EXPECT_EQ(block.values, c.values) << c.answer;
    EXPECT_EQ(block.failure, gbk(c.failure)) << c.answer;
  }
}

// An echo is six bytes before the CRC: station, function and four more. The exception has three
// and the read answer five, so both fail on length although their CRCs are right. Over Modbus TCP
// the same six bytes follow the header.
TEST(CheckWriteAnswer, ChecksTheFrameStationAndTheSixBytesOfAWriteEcho) {
  auto answer = [](const std::string &body) { return body + FrameCrc(body); };
  const struct {
    Framing framing;
    const char *station;
    // In the row using substr, the body and CRC make sixteen digits; fifteen are kept and the last
    // is replaced, so the length stays right and only the checksum is wrong.
    std::string answer;
    const char *expected; // UTF-8; empty when the answer passes
  } cases[] = {
      {Framing::Rtu, "1", answer("010600000064"), ""},
      {Framing::Rtu, "1", answer("011000000002"), ""},
      {Framing::Rtu, "1", answer("01050000FF00"), ""},
      {Framing::Rtu, "1", "", "报文效验错误"},
      {Framing::Rtu, "1", answer("010600000064").substr(0, 15) + "0", "报文效验错误"},
      {Framing::Rtu, "2", answer("010600000064"), "站号效验错误"},
      // An exception answer, and a read answer where a write answer belongs.
      {Framing::Rtu, "1", answer("018602"), "数据长度效验错误"},
      {Framing::Rtu, "1", answer("010302007B"), "数据长度效验错误"},
      {Framing::ModbusTcp, "1", "000900000006010600000064", ""},
      {Framing::ModbusTcp, "1", "000900000003018602", "数据长度效验错误"},
  };
  for (const auto &c : cases) {
    const std::string result = CheckWriteAnswer(c.framing, c.station, c.answer);
    EXPECT_EQ(result, gbk(c.expected)) << c.answer;
    // A passing write returns an empty text, so IsCheckMessage must be true for exactly the
    // non-empty results here.
    EXPECT_EQ(IsCheckMessage(result), !result.empty()) << c.answer;
  }
  // A decoded value comes back as text just like a failure, so an ordinary number must not be
  // recognised as a message.
  EXPECT_FALSE(IsCheckMessage("123"));
}

} // namespace
} // namespace telvaro
