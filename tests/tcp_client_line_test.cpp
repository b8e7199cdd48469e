// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/tcp_client_line.h"

#include "frame/codepage.h"
#include "lines/tests/test_log.h"
#include "tests/support/peers.h"
#include "tests/support/requests.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace telvaro {
namespace {

// Serves events until `done` holds or five seconds have passed; returns `done()`.
template <typename Condition> bool serveEventsUntil(Condition done) {
  const QDeadlineTimer deadline(5000);
  while (!done() && !deadline.hasExpired())
    pauseServingMessages(10, PauseUnit::Milliseconds);
  return done();
}

class TcpClientLineTest : public testing::Test {
protected:
  void SetUp() override {
    device = StartModbusTcpDevice();
    ASSERT_TRUE(device) << "the pymodbus device did not start";
  }

  TestLog log;
  std::string timeout = "2000";
  TcpClientLine line{log.log, [this] { return timeout; }};
  std::optional<TcpDevice> device;
};

// Answers computed with an independent CRC-16/MODBUS implementation from the device's data.
TEST_F(TcpClientLineTest, ReadsGiveTheDevicesExactAnswerFrames) {
  ASSERT_TRUE(line.connectTo("127.0.0.1", device->port));
  const struct {
    const char *request;
    const char *answer;
  } cases[] = {
      {"010300000001840A", "010302007BF867"},         // one holding register
      {"01030000000305CB", "010306007B0002000324BE"}, // three holding registers
      {"01040000000271CB", "010404000A0014DB89"},     // two input registers
      {"01010000000ABC0D", "01010205017B6C"},         // ten coils
      {"01020000000879CC", "010201022049"},           // eight discrete inputs
      {"010300640001C5D5", "018302C0F1"},             // no register 100: an exception
  };
  for (const auto &c : cases)
    EXPECT_EQ(line.exchangeFrame(c.request), c.answer) << c.request;
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2 * std::size(cases));
  EXPECT_EQ(lines[0], ">>>01 03 00 00 00 01 84 0A");
  EXPECT_EQ(lines[1], "<<<01 03 02 00 7B F8 67");
}

// A device that vanishes without closing (a modem losing its link) is found out by keep-alive
// probes within about 25 s instead of holding the connection for hours; under polling, when
// probes never go, the user timeout drops it as soon.
TEST_F(TcpClientLineTest, TheConnectionProbesADeviceThatFallsSilent) {
  ASSERT_TRUE(line.connectTo("127.0.0.1", device->port));
  const std::optional<KeepAliveSettings> keepAlive = KeepAliveOfConnection(device->port);
  ASSERT_TRUE(keepAlive) << "no connection to the device found";
  EXPECT_TRUE(keepAlive->on);
  EXPECT_EQ(keepAlive->idleSeconds, 10);
  EXPECT_EQ(keepAlive->intervalSeconds, 5);
  EXPECT_EQ(keepAlive->probes, 3);
  EXPECT_EQ(keepAlive->userTimeoutMilliseconds, 25000);
}

TEST_F(TcpClientLineTest, AStationNobodyAnswersGivesNoAnswerAfterTheTimeout) {
  ASSERT_TRUE(line.connectTo("127.0.0.1", device->port));
  timeout = "200";
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(line.exchangeFrame(Request(5, 3, 0, 1)), "");
  EXPECT_GE(clock.elapsed(), 200);
  EXPECT_EQ(log.lines().back(), kNoAnswerRecord);
  // The line still works for the station that is there.
  EXPECT_EQ(line.exchangeFrame("010300000001840A"), "010302007BF867");
}

TEST_F(TcpClientLineTest, AHostNameConnectsToItsAddress) {
  ASSERT_TRUE(line.connectTo("localhost", device->port));
  EXPECT_EQ(line.exchangeFrame("010300000001840A"), "010302007BF867");
  line.disconnectFromDevice();
  EXPECT_FALSE(line.isConnected());
  EXPECT_EQ(line.exchangeFrame("010300000001840A"), "");
}

TEST_F(TcpClientLineTest, FailedConnectsLeaveTheLineRefusingFrames) {
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(line.connectTo("", device->port));
  EXPECT_FALSE(line.connectTo("127.0.0.1", ClosedTcpPort()));
  EXPECT_FALSE(line.connectTo("no-such-host.invalid", device->port));
  EXPECT_LT(clock.elapsed(), 3 * TcpClientLine::kConnectTimeout.count());
  EXPECT_FALSE(line.isConnected());
  EXPECT_EQ(line.exchangeFrame("010300000001840A"), "");
  EXPECT_TRUE(log.lines().empty());
}

// The log and whoever watches the line (the command line) are told once, with the same text; the
// send after it fails without a record of its own.
TEST_F(TcpClientLineTest, ADeviceThatWentAwayIsReportedOnceAndSendsFailWithoutARecord) {
  std::vector<std::string> reasons;
  line.onLost([&](const std::string &reason) { reasons.push_back(Cp936ToUtf8(reason)); });
  ASSERT_TRUE(line.connectTo("127.0.0.1", device->port));
  EXPECT_EQ(line.exchangeFrame("010300000001840A"), "010302007BF867");
  const size_t records = log.lines().size();
  device->process->stop();
  ASSERT_TRUE(serveEventsUntil([&] { return !reasons.empty(); }));
  const std::string expected =
      "TCP连接已断开: 127.0.0.1:" + std::to_string(device->port) + " (对方已关闭连接)";
  EXPECT_EQ(reasons, std::vector<std::string>{expected});
  EXPECT_FALSE(line.isConnected());
  EXPECT_EQ(line.exchangeFrame("010300000001840A"), "");
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), records + 1);
  EXPECT_EQ(lines.back(), expected);
  EXPECT_EQ(reasons.size(), 1u);
}

TEST_F(TcpClientLineTest, ClosingTheLineIsNoLoss) {
  bool lost = false;
  line.onLost([&](const std::string &) { lost = true; });
  ASSERT_TRUE(line.connectTo("127.0.0.1", device->port));
  line.disconnectFromDevice();
  device->process->stop();
  pauseServingMessages(200, PauseUnit::Milliseconds);
  EXPECT_FALSE(lost);
  EXPECT_TRUE(log.lines().empty());
}

// A device on the IPv6 loopback alone: found by its address, as --connect [::1]:502 gives it.
TEST(TcpClientLineIpv6, AnIpv6AddressConnects) {
  if (!HasIpv6Loopback())
    GTEST_SKIP() << "this machine cannot listen on the IPv6 loopback ::1";
  const auto device = StartModbusTcpDevice("rtu", QStringLiteral("1"), "::1");
  ASSERT_TRUE(device) << "the pymodbus device did not start on ::1";
  TestLog log;
  TcpClientLine line{log.log, [] { return std::string("2000"); }};
  ASSERT_TRUE(line.connectTo("::1", device->port));
  EXPECT_EQ(line.exchangeFrame("010300000001840A"), "010302007BF867");
  EXPECT_FALSE(line.connectTo("127.0.0.1", device->port)) << "the device listens on ::1 only";
}

} // namespace
} // namespace telvaro
