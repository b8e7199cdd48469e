// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/answers.h"
#include "frame/frame_bytes.h"

#include <gtest/gtest.h>

namespace telvaro {
namespace {

constexpr auto Incomplete = AnswerProgress::Incomplete;
constexpr auto Complete = AnswerProgress::Complete;
constexpr auto NotAnswer = AnswerProgress::NotAnswer;
constexpr auto Foreign = AnswerProgress::Foreign;

const char *name(AnswerProgress progress) {
  switch (progress) {
  case Incomplete:
    return "Incomplete";
  case Complete:
    return "Complete";
  case NotAnswer:
    return "NotAnswer";
  case Foreign:
    return "Foreign";
  }
  return "?";
}

struct RuleCase {
  const char *request;
  const char *received;
  AnswerProgress expected;
  size_t length = 0; // Complete and Foreign: the frame's bytes; Incomplete: the expected whole
};

void expectCases(Framing framing, std::initializer_list<RuleCase> cases,
                 AnswerRuleOptions options = {}) {
  for (const RuleCase &c : cases) {
    const AnswerCut cut =
        ClassifyAnswer(framing, FrameBytes(c.request), FrameBytes(c.received), options);
    EXPECT_EQ(cut.progress, c.expected)
        << c.request << " / " << c.received << ": " << name(cut.progress);
    if (c.expected == Incomplete) {
      EXPECT_EQ(cut.expected, c.length) << c.request << " / " << c.received;
    } else if (c.expected != NotAnswer) {
      EXPECT_EQ(cut.length, c.length) << c.request << " / " << c.received;
    }
  }
}

// Frames and their CRCs were computed with an independent CRC-16/MODBUS implementation.
TEST(ClassifyAnswer, RtuFollowsTheRequestsStationFunctionLengthAndCrc) {
  expectCases(
      Framing::Rtu,
      {
          // One holding register: 7 bytes, complete only with the last CRC byte.
          {"010300000001840A", "0103020000B844", Complete, 7},
          {"010300000001840A", "01", Incomplete, 0},
          {"010300000001840A", "0103", Incomplete, 7},
          {"010300000001840A", "010302", Incomplete, 7},
          {"010300000001840A", "0103020000B8", Incomplete, 7},
          {"010300000001840A", "0103020000B845", NotAnswer},   // CRC spoiled
          {"010300000001840A", "0103020000B84400", NotAnswer}, // a byte past the end
          {"010300000001840A", "0303020000C184", NotAnswer},   // another station
          {"010300000001840A", "0104020000B930", NotAnswer},   // another function
          {"010300000001840A", "0103040001000A2BF4",
           NotAnswer}, // 4 bytes, 1 register
                       // Exceptions: the function with 0x80 set, 5 bytes.
          {"010300000001840A", "018302C0F1", Complete, 5},
          {"010300000001840A", "0183", Incomplete, 5},
          {"0106000AFFFFA878", "0185C183",
           NotAnswer}, // another function's exception
                       // Two input registers, ten coils (2 bytes), fifteen inputs (2 bytes).
          {"01040000000271CB", "010404000A0014DB89", Complete, 9},
          {"01010000000ABC0D", "01010205017B6C", Complete, 7},
          {"01020000000F380E", "0102010FE18C", NotAnswer}, // 1 byte cannot hold 15
                                                           // Writes answer with an echo of 8 bytes.
          {"0106000AFFFFA878", "0106000AFFFFA878", Complete, 8},
          {"0106000AFFFFA878", "0106000AFFFF", Incomplete, 8},
          {"01050000FF008C3A", "01050000FF008C3A", Complete, 8},
          {"01100000000204CCCD41446D63", "01100000000241C8", Complete, 8},
          {"01100000000204CCCD41446D63", "0110000000", Incomplete, 8},
          // A read request of unusual length: the byte count the answer carries decides.
          {"01030000000200001307", "0103020000B844", Complete, 7},
          // Bytes of another protocol.
          {"010300000001840A", "48454C4C4F", NotAnswer},
          // Requests that are not MODBUS: nothing can be measured against them.
          {"FFFF", "FFFF", NotAnswer},
          {"012B0E0100", "012B", NotAnswer},
          {"01", "01", NotAnswer},
          {"", "00", NotAnswer},
      });
}

// The request is transaction 0001 reading one register of unit 1.
constexpr const char *kTcpRequest = "000100000006010300000001";

TEST(ClassifyAnswer, ModbusTcpCutsByTheLengthFieldAndKnowsItsTransaction) {
  expectCases(Framing::ModbusTcp,
              {
                  {kTcpRequest, "0001000000050103020000", Complete, 11},
                  {kTcpRequest, "000100000003018302", Complete, 9}, // exception answer
                  {kTcpRequest, "", Incomplete, 0},
                  {kTcpRequest, "00010000", Incomplete, 0},
                  {kTcpRequest, "000100000005", Incomplete, 11},
                  {kTcpRequest, "00010000000501030200", Incomplete, 11},
                  // Two frames in one arrival: the first is the answer.
                  {kTcpRequest, "00010000000501030200000002000000050103020001", Complete, 11},
                  // A stale transaction first: cut off as a foreign frame, whole or not yet.
                  {kTcpRequest, "0000000000050103020000", Foreign, 11},
                  {kTcpRequest, "00000000000501030200000001000000050103020001", Foreign, 11},
                  {kTcpRequest, "000000000005010302", Incomplete, 11},
                  // Headers that cannot be MODBUS: another protocol id, lengths that lie.
                  {kTcpRequest, "0001000100050103020000", NotAnswer},
                  {kTcpRequest, "00010000FFFF0103020000", NotAnswer},
                  {kTcpRequest, "000100000000", NotAnswer},
                  {kTcpRequest, "0001000000010103020000", NotAnswer},
                  {kTcpRequest, "000100000100", NotAnswer},       // 256
                  {kTcpRequest, "0001000000FE", Incomplete, 260}, // 254 is the most
                  {kTcpRequest, "48454C4C4F2057", NotAnswer},
              });
}

TEST(ClassifyAnswer, ModbusTcpWithoutTransactionIdsTakesTheRequestsStationAndFunction) {
  expectCases(Framing::ModbusTcp,
              {
                  {kTcpRequest, "0000000000050103020000", Complete, 11},
                  {kTcpRequest, "1234000000050103020000", Complete, 11},
                  {kTcpRequest, "0000000000050203020000", Foreign, 11}, // another unit
                  {kTcpRequest, "0000000000050104020000", Foreign, 11}, // another function
              },
              {.ignoreTransaction = true});
}

// ":010300000001FB" and its answers, written out as the bytes of their characters.
constexpr const char *kAsciiRequest = "3A30313033303030303030303146420D0A";

TEST(ClassifyAnswer, AsciiEndsAtCrLfAndChecksTheLrc) {
  expectCases(Framing::Ascii, {
                                  // ":0103020000FA" CR LF
                                  {kAsciiRequest, "3A3031303330323030303046410D0A", Complete, 15},
                                  // ":0183027A" CR LF, an exception
                                  {kAsciiRequest,
                                   "3A303138333032374"
                                   "10D0A",
                                   Complete, 11},
                                  {kAsciiRequest, "", Incomplete, 0},
                                  {kAsciiRequest, "3A", Incomplete, 0},
                                  {kAsciiRequest, "3A30313033", Incomplete, 15},
                                  {kAsciiRequest, "3A303130333032", Incomplete, 15},
                                  {kAsciiRequest, "3A3031303330323030303046410D", Incomplete, 15},
                                  // A wrong LRC, no colon, a non-digit, another station, a lone LF.
                                  {kAsciiRequest, "3A3031303330323030303046420D0A", NotAnswer},
                                  {kAsciiRequest, "3031303330323030303046410D0A", NotAnswer},
                                  {kAsciiRequest, "3A30315A", NotAnswer},
                                  {kAsciiRequest, "3A3032303330323030303146380D0A", NotAnswer},
                                  {kAsciiRequest, "3A3031303330323030303046410A", NotAnswer},
                              });
}

TEST(ClassifyAnswer, EveryStrictBeginningOfAWholeAnswerIsIncomplete) {
  const struct {
    Framing framing;
    const char *request;
    const char *answer;
  } cases[] = {
      {Framing::Rtu, "01040000000271CB", "010404000A0014DB89"},
      {Framing::ModbusTcp, kTcpRequest, "0001000000050103020000"},
      {Framing::Ascii, kAsciiRequest, "3A3031303330323030303046410D0A"},
  };
  for (const auto &c : cases) {
    const std::vector<uint8_t> request = FrameBytes(c.request);
    const std::vector<uint8_t> answer = FrameBytes(c.answer);
    for (size_t length = 1; length < answer.size(); ++length)
      EXPECT_EQ(ClassifyAnswer(c.framing, request, std::span(answer).first(length)).progress,
                Incomplete)
          << c.answer << " " << length;
    EXPECT_EQ(ClassifyAnswer(c.framing, request, answer).progress, Complete) << c.answer;
  }
}

} // namespace
} // namespace telvaro
