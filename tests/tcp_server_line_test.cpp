// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/tcp_server_line.h"

#include "frame/codepage.h"
#include "lines/tests/test_log.h"
#include "tests/support/peers.h"

#include <QDeadlineTimer>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace telvaro {
namespace {

struct Accepted {
  std::string address;
  uint16_t port;
  int64_t id;
};

// Serves events until `done` holds or five seconds have passed; returns `done()`.
template <typename Condition> bool serveEventsUntil(Condition done) {
  const QDeadlineTimer deadline(5000);
  while (!done() && !deadline.hasExpired())
    pauseServingMessages(10, PauseUnit::Milliseconds);
  return done();
}

class TcpServerLineTest : public testing::Test {
protected:
  void SetUp() override {
    line.onAccepted([this](const std::string &address, uint16_t port, int64_t id) {
      accepted.push_back({address, port, id});
      peerId = std::to_string(id);
    });
    device = StartModbusTcpDevice();
    ASSERT_TRUE(device) << "the pymodbus device did not start";
    ASSERT_TRUE(line.start("", 0)) << line.lastError();
  }

  // A socat bridge from our server to the device, once the line has let it in.
  std::unique_ptr<PeerProcess> connectBridge() {
    const size_t before = accepted.size();
    auto bridge = StartTcpBridge(line.listeningPort(), device->port);
    EXPECT_TRUE(serveEventsUntil([&] { return accepted.size() > before; }));
    return bridge;
  }

  TestLog log;
  std::string timeout = "2000";
  std::string peerId;
  std::vector<Accepted> accepted;
  TcpServerLine line{log.log, [this] { return timeout; }, [this] { return peerId; }};
  std::optional<TcpDevice> device;
};

TEST_F(TcpServerLineTest, AConnectedDeviceIsReportedAndAnswers) {
  auto bridge = connectBridge();
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_EQ(accepted[0].address, "127.0.0.1");
  EXPECT_GT(accepted[0].port, 0);
  EXPECT_EQ(accepted[0].id, 1);
  EXPECT_EQ(line.exchangeFrame("010300000001840A"), "010302007BF867");
  EXPECT_EQ(line.exchangeFrame("01040000000271CB"), "010404000A0014DB89");
  EXPECT_EQ(log.lines().size(), 4u);

  // An ID that names no connection: refused, nothing logged.
  for (const char *wrong : {"2", "", "0", "abc"}) {
    peerId = wrong;
    EXPECT_EQ(line.exchangeFrame("010300000001840A"), "") << wrong;
  }
  EXPECT_EQ(log.lines().size(), 4u);
}

// A device behind a modem that loses its link without closing would hold the only connection
// for hours, refusing its own reconnect; keep-alive probes drop it within about 25 s.
TEST_F(TcpServerLineTest, AnAcceptedConnectionProbesADeviceThatFallsSilent) {
  auto bridge = connectBridge();
  const std::optional<KeepAliveSettings> keepAlive = KeepAliveOfConnection(line.listeningPort());
  ASSERT_TRUE(keepAlive) << "no accepted connection found";
  EXPECT_TRUE(keepAlive->on);
  EXPECT_EQ(keepAlive->idleSeconds, 10);
  EXPECT_EQ(keepAlive->intervalSeconds, 5);
  EXPECT_EQ(keepAlive->probes, 3);
  EXPECT_EQ(keepAlive->userTimeoutMilliseconds, 25000);
}

// With room for one connection, a device that dials in again takes the line over from its old
// link, which may be dead without the server having noticed.
TEST_F(TcpServerLineTest, ASecondConnectionReplacesTheFirstWhenThereIsRoomForOne) {
  auto first = connectBridge();
  auto second = connectBridge();
  EXPECT_TRUE(first->waitForExit(5000)) << "the first bridge's connection was not closed";
  ASSERT_EQ(accepted.size(), 2u);
  EXPECT_EQ(peerId, "2");
  EXPECT_EQ(line.exchangeFrame("010300000001840A"), "010302007BF867");
  EXPECT_NE(log.view.text.find("连接数已满，断开最久无数据的连接: 连接1"),
            std::string::npos);
}

// The device's leaving is one log line, told to whoever watches the line; sends after it log
// nothing.
TEST_F(TcpServerLineTest, AfterTheDeviceLeftSendsLogNothingAndTheNextOneGetsANewId) {
  std::vector<std::string> reasons;
  line.onLost([&](const std::string &reason) { reasons.push_back(Cp936ToUtf8(reason)); });
  auto bridge = connectBridge();
  bridge->stop();
  ASSERT_TRUE(serveEventsUntil([&] { return !line.hasConnection(); }));
  const std::string expected =
      "TCP连接已断开: 127.0.0.1:" + std::to_string(accepted[0].port) + " (对方已关闭连接)";
  EXPECT_EQ(reasons, std::vector<std::string>{expected});
  EXPECT_EQ(line.exchangeFrame("010300000001840A"), "");
  EXPECT_EQ(log.lines(), std::vector<std::string>{expected});

  auto next = connectBridge();
  ASSERT_EQ(accepted.size(), 2u);
  EXPECT_EQ(accepted[1].id, 2);
  EXPECT_EQ(line.exchangeFrame("010300000001840A"), "010302007BF867");
}

// "::" is every address of both families, as an empty address is: devices reach it over either
// loopback.
TEST_F(TcpServerLineTest, ListeningOnEveryAddressLetsInDevicesOfBothFamilies) {
  if (!HasIpv6Loopback())
    GTEST_SKIP() << "this machine cannot listen on the IPv6 loopback ::1";
  line.stop();
  ASSERT_TRUE(line.start("::", 0)) << line.lastError();
  for (const char *host : {"127.0.0.1", "::1"}) {
    const size_t before = accepted.size();
    auto bridge = StartTcpBridge(line.listeningPort(), device->port, host);
    ASSERT_TRUE(serveEventsUntil([&] { return accepted.size() > before; })) << host;
    EXPECT_EQ(accepted.back().address, host);
    EXPECT_EQ(line.exchangeFrame("010300000001840A"), "010302007BF867") << host;
    bridge->stop();
    ASSERT_TRUE(serveEventsUntil([&] { return !line.hasConnection(); })) << host;
  }
}

TEST_F(TcpServerLineTest, StoppingClosesTheConnection) {
  auto bridge = connectBridge();
  line.stop();
  EXPECT_FALSE(line.isRunning());
  EXPECT_TRUE(bridge->waitForExit(5000)) << "the connection stayed open";
  EXPECT_EQ(line.exchangeFrame("010300000001840A"), "");
  EXPECT_TRUE(log.lines().empty());
}

TEST(TcpServerLineStart, APortInUseFailsWithTheErrorTextInTheLog) {
  QTcpServer holder;
  ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
  TestLog log;
  TcpServerLine line(
      log.log, [] { return "100"; }, [] { return "1"; });
  EXPECT_FALSE(line.start("127.0.0.1", holder.serverPort()));
  EXPECT_FALSE(line.isRunning());
  EXPECT_FALSE(line.lastError().empty());
  EXPECT_EQ(log.lines(), std::vector<std::string>{line.lastError()});

  EXPECT_FALSE(line.start("not an address", 0));
  EXPECT_FALSE(line.isRunning());
  EXPECT_EQ(log.lines().size(), 2u);

  // The port's low 16 bits count: 65536 more is the same port.
  const uint16_t port = holder.serverPort();
  EXPECT_FALSE(line.start("127.0.0.1", port + 65536));
  holder.close();
  EXPECT_TRUE(line.start("127.0.0.1", port + 65536));
  EXPECT_EQ(line.listeningPort(), port);
}

} // namespace
} // namespace telvaro
