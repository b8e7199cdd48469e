#include "lines/exchange.h"

#include "frame/codepage.h"
#include "lines/tests/fake_line.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

namespace telvaro {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(FrameBytes, PairsTheTextFromItsFirstByteAndSkipsWhatIsNoDigit) {
  const struct {
    std::string frame;
    Bytes bytes;
  } cases[] = {
      {"010300000001840A", {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}},
      {"", {}},
      {"ff0a", {0xFF, 0x0A}},
      // Blanks are paired like digits and shift what follows.
      {"01 03", {0x01, 0x00, 0x03}},
      // A 13-digit command joined to its CRC: the pairs run across the join, the last is single.
      {"0103000000011840A", {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x18, 0x40, 0x0A}},
      // One digit in a piece gives its value, none gives 0.
      {"0G", {0x00}},
      {"G1", {0x01}},
      {"zz", {0x00}},
      // A double-byte character fills a whole piece.
      {"01" + Cp936<"中">() + "02", {0x01, 0x00, 0x02}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(FrameBytes(c.frame), c.bytes) << c.frame;
}

TEST(BytesToHexText, WritesTwoUpperCaseDigitsPerByte) {
  const Bytes bytes{0x01, 0x03, 0x02, 0x00, 0x00, 0xB8, 0x44, 0x0A, 0xFF};
  EXPECT_EQ(BytesToHexText(bytes), "0103020000B8440AFF");
  EXPECT_EQ(BytesToHexText({}), "");
}

class ExchangeTest : public testing::Test {
protected:
  TestLog log;
  FakeLine line{log.log, "1000"};
};

TEST_F(ExchangeTest, ARefusedFrameReturnsEmptyAtOnceAndIsNotLogged) {
  line.accepts = false;
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(line.exchange("010300000001840A"), "");
  EXPECT_LT(clock.elapsed(), 500);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(ExchangeTest, AnAnswerIsLoggedAndReturned) {
  line.onTransmit = [this] { line.arriveAfter(5, "0103020000B844"); };
  EXPECT_EQ(line.exchange("010300000001840A"), "0103020000B844");
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{">>>01 03 00 00 00 01 84 0A", "<<<01 03 02 00 00 B8 44"}));
  ASSERT_EQ(line.sent.size(), 1u);
  EXPECT_EQ(line.sent[0], FrameBytes("010300000001840A"));
}

TEST_F(ExchangeTest, NoAnswerWaitsTheTimeoutReadAtEachExchange) {
  line.timeout = "40";
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(line.exchange("010300000001840A"), "");
  EXPECT_GE(clock.elapsed(), 40);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{">>>01 03 00 00 00 01 84 0A", kNoAnswerRecord}));

  // No number, zero or a negative count: no test at all, the missing answer is logged at once.
  for (const char *timeout : {"", "0", "-5", "abc"}) {
    line.timeout = timeout;
    line.onTransmit = [this] { line.arrive("0103020000B844"); };
    EXPECT_EQ(line.exchange("010300000001840A"), "") << timeout;
    EXPECT_EQ(log.lines().back(), kNoAnswerRecord) << timeout;
  }
}

TEST_F(ExchangeTest, BytesThatCameBeforeTheExchangeAreThrownAway) {
  line.arrive("0103020000B844");
  line.timeout = "20";
  EXPECT_EQ(line.exchange("010300000001840A"), "");
  EXPECT_EQ(log.lines().back(), kNoAnswerRecord);
}

TEST_F(ExchangeTest, ASendDuringTheWaitNeverHandsItsAnswerToTheWaitingOne) {
  std::string inner;
  line.timeout = "200";
  QTimer::singleShot(10, [&] {
    line.onTransmit = [&] { line.arriveAfter(5, "0103020000B844"); };
    inner = line.exchange("010300000001840A");
  });
  const std::string outer = line.exchange("01040000000271CB");
  EXPECT_EQ(inner, "0103020000B844");
  EXPECT_EQ(outer, "");
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{">>>01 04 00 00 00 02 71 CB", ">>>01 03 00 00 00 01 84 0A",
                                      "<<<01 03 02 00 00 B8 44", kNoAnswerRecord}));
}

TEST_F(ExchangeTest, BytesThatNeverBecameAWholeAnswerAreTheAnswerWhenTheWaitRunsOut) {
  line.timeout = "30";
  line.onTransmit = [this] { QTimer::singleShot(5, [this] { line.arrivePart("01030200"); }); };
  EXPECT_EQ(line.exchange("010300000001840A"), "01030200");
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{">>>01 03 00 00 00 01 84 0A", "<<<01 03 02 00"}));
}

// A send during the wait that the line refuses is no exchange: the waiting one keeps its slot
// and gets the answer that comes for it.
TEST_F(ExchangeTest, ARefusedSendDuringTheWaitLeavesTheWaitingExchangeAlone) {
  line.timeout = "1000";
  std::string inner = "untouched";
  line.onTransmit = [&] {
    line.onTransmit = nullptr;
    QTimer::singleShot(5, [&] {
      line.accepts = false;
      inner = line.exchange("01040000000271CB");
      line.accepts = true;
      line.arriveAfter(5, "0103020000B844");
    });
  };
  EXPECT_EQ(line.exchange("010300000001840A"), "0103020000B844");
  EXPECT_EQ(inner, "");
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{">>>01 03 00 00 00 01 84 0A", "<<<01 03 02 00 00 B8 44"}));
}

TEST_F(ExchangeTest, AnExchangeOnAnotherLineDuringTheWaitLeavesThisOneItsAnswer) {
  FakeLine other{log.log, "200", LineKind::Serial};
  std::string inner;
  QTimer::singleShot(5, [&] {
    other.onTransmit = [&] { other.arriveAfter(5, "0203020001"); };
    inner = other.exchange("020300000001");
  });
  line.onTransmit = [&] { line.arriveAfter(40, "0103020000B844"); };
  EXPECT_EQ(line.exchange("010300000001840A"), "0103020000B844");
  EXPECT_EQ(inner, "0203020001");
}

} // namespace
} // namespace telvaro
