// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/exchange.h"

#include "lines/tests/fake_line.h"

#include <QElapsedTimer>
#include <QTimer>

#include <map>

#include <gtest/gtest.h>

namespace telvaro {
namespace {

class ExchangeTest : public testing::Test {
protected:
  TestLog log;
  FakeLine line{log.log, "1000"};
};

TEST_F(ExchangeTest, ARefusedFrameReturnsEmptyAtOnceAndIsNotLogged) {
  line.accepts = false;
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(line.exchange("010300000001"), "");
  EXPECT_LT(clock.elapsed(), 500);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(ExchangeTest, AnAnswerIsLoggedAndReturned) {
  line.onTransmit = [this] { line.arriveAfter(5, "0103020000B844"); };
  EXPECT_EQ(line.exchange("010300000001"), "0103020000B844");
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{">>>01 03 00 00 00 01 84 0A", "<<<01 03 02 00 00 B8 44"}));
  ASSERT_EQ(line.sent.size(), 1u);
  EXPECT_EQ(line.sent[0], FrameBytes("010300000001840A"));
}

TEST_F(ExchangeTest, NoAnswerWaitsTheTimeoutReadAtEachExchange) {
  line.timeout = "40";
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(line.exchange("010300000001"), "");
  EXPECT_GE(clock.elapsed(), 40);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{">>>01 03 00 00 00 01 84 0A", kNoAnswerRecord}));

  // No number, zero or a negative count: no test at all, the missing answer is logged at once.
  for (const char *timeout : {"", "0", "-5", "abc"}) {
    line.timeout = timeout;
    line.onTransmit = [this] { line.arrive("0103020000B844"); };
    EXPECT_EQ(line.exchange("010300000001"), "") << timeout;
    EXPECT_EQ(log.lines().back(), kNoAnswerRecord) << timeout;
  }
}

TEST_F(ExchangeTest, BytesThatCameBeforeTheExchangeAreThrownAway) {
  line.arrive("0103020000B844");
  line.timeout = "20";
  EXPECT_EQ(line.exchange("010300000001"), "");
  EXPECT_EQ(log.lines().back(), kNoAnswerRecord);
}

// The waiting exchange ends with what it had when the other one started; it never takes the
// other's answer.
TEST_F(ExchangeTest, ASendDuringTheWaitNeverHandsItsAnswerToTheWaitingOne) {
  std::string inner;
  line.timeout = "200";
  QTimer::singleShot(10, [&] {
    line.onTransmit = [&] { line.arriveAfter(5, "0103020000B844"); };
    inner = line.exchange("010300000001");
  });
  const std::string outer = line.exchange("010400000002");
  EXPECT_EQ(inner, "0103020000B844");
  EXPECT_EQ(outer, "");
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{">>>01 04 00 00 00 02 71 CB", ">>>01 03 00 00 00 01 84 0A",
                                      "<<<01 03 02 00 00 B8 44", kNoAnswerRecord}));
}

TEST_F(ExchangeTest, BytesThatNeverBecameAWholeAnswerAreTheAnswerWhenTheWaitRunsOut) {
  line.timeout = "30";
  line.onTransmit = [this] { QTimer::singleShot(5, [this] { line.arrive("01030200"); }); };
  EXPECT_EQ(line.exchange("010300000001"), "01030200");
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
      inner = line.exchange("010400000002");
      line.accepts = true;
      line.arriveAfter(5, "0103020000B844");
    });
  };
  EXPECT_EQ(line.exchange("010300000001"), "0103020000B844");
  EXPECT_EQ(inner, "");
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{">>>01 03 00 00 00 01 84 0A", "<<<01 03 02 00 00 B8 44"}));
}

TEST_F(ExchangeTest, AnExchangeOnAnotherLineDuringTheWaitLeavesThisOneItsAnswer) {
  FakeLine other{log.log, "200", LineKind::Serial};
  std::string inner;
  QTimer::singleShot(5, [&] {
    other.onTransmit = [&] { other.arriveAfter(5, "0203020001"); };
    inner = other.exchangeFrame("020300000001");
  });
  line.onTransmit = [&] { line.arriveAfter(40, "0103020000B844"); };
  EXPECT_EQ(line.exchange("010300000001"), "0103020000B844");
  EXPECT_EQ(inner, "0203020001");
}

TEST_F(ExchangeTest, ASendDuringTheWaitEndsTheWaitingOneWithWhatHadCome) {
  std::string inner;
  line.timeout = "1000";
  line.onTransmit = [&] {
    line.onTransmit = nullptr;
    QTimer::singleShot(5, [&] { line.arrive("01030200"); });
    QTimer::singleShot(20, [&] {
      line.onTransmit = [&] { line.arriveAfter(5, "0104020000B930"); };
      inner = line.exchange("010400000001");
    });
  };
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(line.exchange("010300000001"), "01030200");
  EXPECT_LT(clock.elapsed(), 500);
  EXPECT_EQ(inner, "0104020000B930");
  EXPECT_EQ(log.lines().back(), "<<<01 03 02 00");
}

TEST_F(ExchangeTest, BytesWhileNoExchangeWaitsAreKeptOnlyUpToTheLimit) {
  const std::string chunk(2 * 1000, 'A');
  for (int i = 0; i < 100; ++i)
    line.arrive(chunk);
  EXPECT_EQ(line.answerSlot().answer.size(), 2 * Line::kIdleKeepBytes);
}

class ModbusTcpExchangeTest : public ExchangeTest {
protected:
  void SetUp() override { line.setFraming(Framing::ModbusTcp); }
};

TEST_F(ModbusTcpExchangeTest, EveryRequestTakesTheNextTransactionIdWrappingAfterFFFF) {
  // Sixty-five thousand records would only slow the test down.
  MemoryLogView quietView;
  TrafficLog quietLog{quietView, [] {
                        LogOptions options;
                        options.showData = false;
                        return options;
                      }};
  FakeLine line{quietLog, "0"};
  line.setFraming(Framing::ModbusTcp);
  for (int i = 0; i < 0x10001; ++i)
    line.exchange("010300000001");
  ASSERT_EQ(line.sent.size(), 0x10001u);
  EXPECT_EQ(BytesToHexText(line.sent[0]), "000100000006010300000001");
  EXPECT_EQ(BytesToHexText(line.sent[0xFFFE]), "FFFF00000006010300000001");
  EXPECT_EQ(BytesToHexText(line.sent[0xFFFF]), "000000000006010300000001");
  EXPECT_EQ(BytesToHexText(line.sent[0x10000]), "000100000006010300000001");
}

TEST_F(ModbusTcpExchangeTest, AStaleTransactionIsLoggedAndTheWaitGoesOnForTheRightOne) {
  line.onTransmit = [this] {
    line.arriveAfter(5, "0000000000050103020007");
    line.arriveAfter(15, "0001000000050103020009");
  };
  EXPECT_EQ(line.exchange("010300000001"), "0001000000050103020009");
  EXPECT_EQ(log.lines(), (std::vector<std::string>{">>>00 01 00 00 00 06 01 03 00 00 00 01",
                                                   "<<<00 00 00 00 00 05 01 03 02 00 07",
                                                   "<<<00 01 00 00 00 05 01 03 02 00 09"}));
  EXPECT_EQ(log.view.notes, (std::map<size_t, std::string>{
                                {1, "事务号不符: 请求 0001, 应答 0000（迟到或外来的应答）"}}));
}

TEST_F(ModbusTcpExchangeTest, TwoFramesInOneArrivalAreTwoFrames) {
  line.onTransmit = [this] {
    line.arriveAfter(5, "0001000000050103020009"
                        "0000000000050103020007");
  };
  EXPECT_EQ(line.exchange("010300000001"), "0001000000050103020009");
  EXPECT_EQ(log.lines(), (std::vector<std::string>{">>>00 01 00 00 00 06 01 03 00 00 00 01",
                                                   "<<<00 01 00 00 00 05 01 03 02 00 09",
                                                   "<<<00 00 00 00 00 05 01 03 02 00 07"}));
}

// What a device or a gateway sends in the two framings, and what the exchange makes of it; the
// request is transaction 0001 reading one register of unit 1.
TEST_F(ExchangeTest, FaultyFramesEndTheWaitAsTheirFramingSays) {
  const struct {
    Framing framing;
    std::vector<const char *> arrivals; // 5 ms apart
    const char *answer;
  } cases[] = {
      // An answer split over three arrivals is joined.
      {Framing::ModbusTcp, {"0001", "0000000501", "03020009"}, "0001000000050103020009"},
      // Lengths that lie: 65535 and 0 are no frame; the arrival is the answer at once.
      {Framing::ModbusTcp, {"00010000FFFF0103020009"}, "00010000FFFF0103020009"},
      {Framing::ModbusTcp, {"000100000000"}, "000100000000"},
      // A flood of header bytes: another protocol id is no frame either.
      {Framing::ModbusTcp, {"0001FFFFFFFFFFFFFFFFFFFFFFFF"}, "0001FFFFFFFFFFFFFFFFFFFFFFFF"},
      // Half a frame and then nothing: what came is the answer when the wait runs out.
      {Framing::ModbusTcp, {"0001000000050103"}, "0001000000050103"},
      // ":0103020000FB" CR LF: a wrong LRC is no answer, shown as it came.
      {Framing::Ascii, {"3A3031303330323030303046420D0A"}, "3A3031303330323030303046420D0A"},
  };
  line.timeout = "300";
  for (const auto &c : cases) {
    line.setFraming(c.framing);
    line.onTransmit = [&] {
      int after = 5;
      for (const char *arrival : c.arrivals) {
        line.arriveAfter(after, arrival);
        after += 5;
      }
    };
    EXPECT_EQ(line.exchange("010300000001"), c.answer) << c.arrivals.front();
  }
}

TEST_F(ExchangeTest, AnAsciiExchangeIsLoggedAsItsCharacters) {
  line.setFraming(Framing::Ascii);
  // ":0103020000FA" CR LF, in two arrivals.
  line.onTransmit = [this] {
    line.arriveAfter(5, "3A303130333032");
    line.arriveAfter(10, "3030303046410D0A");
  };
  EXPECT_EQ(line.exchange("010300000001"), "3A3031303330323030303046410D0A");
  EXPECT_EQ(log.lines(), (std::vector<std::string>{">>>:010300000001FB", "<<<:0103020000FA"}));
}

} // namespace
} // namespace telvaro
