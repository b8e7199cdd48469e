#include "lines/answer_rule.h"
#include "lines/exchange.h"

#include <gtest/gtest.h>

namespace telvaro {
namespace {

constexpr auto Incomplete = AnswerProgress::Incomplete;
constexpr auto Complete = AnswerProgress::Complete;
constexpr auto NotAnswer = AnswerProgress::NotAnswer;

const char *name(AnswerProgress progress) {
  switch (progress) {
  case Incomplete:
    return "Incomplete";
  case Complete:
    return "Complete";
  case NotAnswer:
    return "NotAnswer";
  }
  return "?";
}

// Frames and their CRCs were computed with an independent CRC-16/MODBUS implementation.
TEST(ClassifyAnswer, FollowsTheRequestsStationFunctionLengthAndCrc) {
  const struct {
    const char *request;
    const char *received;
    AnswerProgress expected;
  } cases[] = {
      // One holding register: 7 bytes, complete only with the last CRC byte.
      {"010300000001840A", "0103020000B844", Complete},
      {"010300000001840A", "01", Incomplete},
      {"010300000001840A", "0103", Incomplete},
      {"010300000001840A", "010302", Incomplete},
      {"010300000001840A", "0103020000B8", Incomplete},
      {"010300000001840A", "0103020000B845", NotAnswer},     // CRC spoiled
      {"010300000001840A", "0103020000B84400", NotAnswer},   // a byte past the end
      {"010300000001840A", "0303020000C184", NotAnswer},     // another station
      {"010300000001840A", "0104020000B930", NotAnswer},     // another function
      {"010300000001840A", "0103040001000A2BF4", NotAnswer}, // 4 bytes for 1 register
      // Exceptions: the function with 0x80 set, 5 bytes.
      {"010300000001840A", "018302C0F1", Complete},
      {"010300000001840A", "0183", Incomplete},
      {"0106000AFFFFA878", "0185C183", NotAnswer}, // an exception of another function
      // Two input registers, ten coils (2 bytes), fifteen inputs (2 bytes).
      {"01040000000271CB", "010404000A0014DB89", Complete},
      {"01010000000ABC0D", "01010205017B6C", Complete},
      {"01020000000F380E", "0102010FE18C", NotAnswer}, // 1 byte cannot hold 15 inputs
      // Writes answer with an echo of 8 bytes.
      {"0106000AFFFFA878", "0106000AFFFFA878", Complete},
      {"0106000AFFFFA878", "0106000AFFFF", Incomplete},
      {"01050000FF008C3A", "01050000FF008C3A", Complete},
      {"01100000000204CCCD41446D63", "01100000000241C8", Complete},
      {"01100000000204CCCD41446D63", "0110000000", Incomplete},
      // A read request of unusual length: the byte count the answer carries decides alone.
      {"01030000000200001307", "0103020000B844", Complete},
      // Bytes of another protocol.
      {"010300000001840A", "48454C4C4F", NotAnswer},
      // Requests that are not MODBUS: nothing can be measured against them.
      {"FFFF", "FFFF", NotAnswer},
      {"012B0E0100", "012B", NotAnswer},
      {"01", "01", NotAnswer},
      {"", "00", NotAnswer},
  };
  for (const auto &c : cases) {
    const AnswerProgress got = ClassifyAnswer(FrameBytes(c.request), FrameBytes(c.received));
    EXPECT_EQ(got, c.expected) << c.request << " / " << c.received << ": " << name(got);
  }
}

TEST(ClassifyAnswer, EveryStrictBeginningOfAWholeAnswerIsIncomplete) {
  const std::vector<uint8_t> request = FrameBytes("01040000000271CB");
  const std::vector<uint8_t> answer = FrameBytes("010404000A0014DB89");
  for (size_t length = 1; length < answer.size(); ++length)
    EXPECT_EQ(ClassifyAnswer(request, std::span(answer).first(length)), Incomplete) << length;
  EXPECT_EQ(ClassifyAnswer(request, answer), Complete);
}

} // namespace
} // namespace telvaro
