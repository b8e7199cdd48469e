// SPDX-License-Identifier: GPL-3.0-or-later
// Devices that dial in to the server line with registration packets and heartbeats, played by
// sockets of this process so that every byte and every moment is the test's to choose.
#include "frame/crc.h"
#include "frame/frame_bytes.h"
#include "lines/tcp_server_line.h"
#include "lines/tests/test_log.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace telvaro {
namespace {

template <typename Condition> bool serveEventsUntil(Condition done, int milliseconds = 5000) {
  const QDeadlineTimer deadline(milliseconds);
  while (!done() && !deadline.hasExpired())
    pauseServingMessages(5, PauseUnit::Milliseconds);
  return done();
}

QByteArray bytesOf(std::string_view hex) {
  const std::vector<uint8_t> bytes = FrameBytes(hex);
  return {reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

// The RTU answer of a device whose one holding register holds `value`, to a read of it.
std::string answerHex(uint8_t station, uint16_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X0302%04X", station, value);
  return std::string(text) + FrameCrc(text);
}

// A device in this process: it dials in, may register, and answers a read of one holding
// register with its own value, with `before` and `after` in the same write around the answer.
class DialingDevice {
public:
  DialingDevice(uint16_t port, uint16_t value) : value_(value) {
    socket.connectToHost(QHostAddress::LocalHost, port);
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] { answer(); });
  }
  bool connected() {
    return serveEventsUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; });
  }
  void send(const QByteArray &bytes) {
    socket.write(bytes);
    socket.flush();
  }

  QByteArray before;
  QByteArray after;
  bool answering = true;
  QTcpSocket socket;

private:
  void answer() {
    const QByteArray request = socket.readAll();
    if (!answering || request.size() < 8)
      return;
    send(before + bytesOf(answerHex(static_cast<uint8_t>(request[0]), value_)) + after);
  }

  uint16_t value_;
};

const std::string kRead = "010300000001";

class DialInLineTest : public testing::Test {
protected:
  void SetUp() override {
    line.onDeviceEvent([this](DeviceEvent event, const DialInConnection &connection) {
      events.push_back(std::string(DeviceEventName(event)) + " " + std::to_string(connection.id) +
                       " " + connection.device);
    });
    line.onAccepted(
        [this](const std::string &, uint16_t, int64_t id) { peerId = std::to_string(id); });
    ASSERT_TRUE(line.start("127.0.0.1", 0)) << line.lastError();
  }

  void useOptions(int maxConnections, Registration registration, std::string_view heartbeat,
                  int timeoutSeconds = 0) {
    DialInOptions options;
    options.maxConnections = maxConnections;
    options.registration = registration;
    options.heartbeat = FrameBytes(heartbeat);
    options.heartbeatTimeoutSeconds = timeoutSeconds;
    line.setDialIn(options);
  }

  // A device that has dialled in and registered as `id`.
  std::unique_ptr<DialingDevice> registered(const char *id, uint16_t value) {
    auto device = std::make_unique<DialingDevice>(line.listeningPort(), value);
    EXPECT_TRUE(device->connected());
    const int64_t before = line.connectionOfDevice(id).value_or(0);
    device->send(id);
    EXPECT_TRUE(serveEventsUntil([&] { return line.connectionOfDevice(id).value_or(0) > before; }))
        << id;
    return device;
  }

  bool sawEvent(const std::string &event) {
    return std::find(events.begin(), events.end(), event) != events.end();
  }

  TestLog log;
  std::string timeout = "2000";
  std::string peerId;
  std::vector<std::string> events;
  TcpServerLine line{log.log, [this] { return timeout; }, [this] { return peerId; }};
};

TEST_F(DialInLineTest, EachRegisteredDeviceAnswersForItselfAndAnAbsentOneCostsNothing) {
  useOptions(64, Registration::First, "FE");
  auto first = registered("DTU0001", 101);
  auto second = registered("DTU0002", 202);
  auto third = registered("DTU0003", 303);
  EXPECT_EQ(line.exchangeWithDevice("DTU0002", kRead), answerHex(1, 202));
  EXPECT_EQ(line.exchangeWithDevice("DTU0001", kRead), answerHex(1, 101));
  EXPECT_EQ(line.exchangeWithDevice("DTU0003", kRead), answerHex(1, 303));

  const size_t logged = log.lines().size();
  const QDeadlineTimer quick(100);
  EXPECT_EQ(line.exchangeWithDevice("DTU0009", kRead), std::nullopt);
  EXPECT_FALSE(quick.hasExpired());
  EXPECT_EQ(log.lines().size(), logged);

  const std::vector<DialInConnection> listed = line.connections();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[1].device, "DTU0002");
  EXPECT_EQ(listed[1].address, "127.0.0.1");
  EXPECT_TRUE(listed[1].online);
  EXPECT_TRUE(sawEvent("registered 2 DTU0002"));
}

// However the heartbeat shares a write with the answer, the answer comes whole and alone, and
// an answer that itself ends in the heartbeat's byte keeps it.
TEST_F(DialInLineTest, AHeartbeatBesideTheAnswerNeverBecomesPartOfIt) {
  // 010302007BF867: the answer to the read when the register holds 123; ends in 67.
  struct Case {
    const char *heartbeat;
    const char *before;
    const char *after;
    uint16_t value;
    int64_t beats;
  };
  const Case cases[] = {
      {"FE", "FE", "", 123, 1},     {"FE", "", "FE", 123, 1},
      {"FE", "FEFE", "FE", 123, 3}, {"70696E67", "70696E67", "", 123, 1},
      {"67", "", "67", 123, 1},     {"67", "67", "", 123, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.heartbeat) + " " + c.before + "|" + c.after);
    line.stop();
    ASSERT_TRUE(line.start("127.0.0.1", 0));
    useOptions(8, Registration::First, c.heartbeat);
    auto device = registered("M1", c.value);
    device->before = bytesOf(c.before);
    device->after = bytesOf(c.after);
    const size_t logged = log.lines().size();
    EXPECT_EQ(line.exchangeWithDevice("M1", kRead), answerHex(1, c.value));
    // The sent frame and the answer, and no frame of heartbeat bytes after it.
    EXPECT_EQ(log.lines().size(), logged + 2);
    EXPECT_TRUE(serveEventsUntil([&] { return line.connections().back().heartbeats == c.beats; }))
        << line.connections().back().heartbeats;
  }
}

TEST_F(DialInLineTest, HeartbeatsBetweenExchangesAreCountedAndLoggedOnlyWhenAsked) {
  useOptions(8, Registration::First, "FE");
  auto device = registered("M1", 7);
  const size_t logged = log.lines().size();
  device->send(bytesOf("FE"));
  ASSERT_TRUE(serveEventsUntil([&] { return line.connections().back().heartbeats == 1; }));
  EXPECT_EQ(log.lines().size(), logged);
  EXPECT_TRUE(sawEvent("heartbeat 1 M1"));

  DialInOptions shown = line.dialIn();
  shown.logHeartbeats = true;
  line.setDialIn(shown);
  device->send(bytesOf("FE"));
  ASSERT_TRUE(serveEventsUntil([&] { return log.lines().size() == logged + 1; }));
  EXPECT_EQ(log.lines().back(),
            "心跳包: 连接1 127.0.0.1:" + std::to_string(device->socket.localPort()) + " M1 FE");
  // The next exchange's answer is the device's, not the heartbeats before it.
  EXPECT_EQ(line.exchangeWithDevice("M1", kRead), answerHex(1, 7));
}

TEST_F(DialInLineTest, ARegistrationSplitOnTheWayIsOneId) {
  useOptions(8, Registration::First, "");
  DialingDevice device(line.listeningPort(), 5);
  ASSERT_TRUE(device.connected());
  device.send("8612345");
  pauseServingMessages(15, PauseUnit::Milliseconds);
  device.send("67890");
  ASSERT_TRUE(serveEventsUntil([&] { return sawEvent("registered 1 861234567890"); }));
  EXPECT_EQ(line.exchangeWithDevice("861234567890", kRead), answerHex(1, 5));
}

TEST_F(DialInLineTest, AnIdThatIsNotTextIsShownAsHexDigits) {
  useOptions(8, Registration::First, "");
  DialingDevice device(line.listeningPort(), 9);
  ASSERT_TRUE(device.connected());
  device.send(bytesOf("8601000000FF"));
  ASSERT_TRUE(
      serveEventsUntil([&] { return line.connectionOfDevice("8601000000FF").has_value(); }));
  EXPECT_EQ(line.exchangeWithDevice("8601000000FF", kRead), answerHex(1, 9));
}

TEST_F(DialInLineTest, WithPrefixTheIdIsTakenOffEveryLaterArrival) {
  useOptions(8, Registration::Prefix, "");
  auto device = registered("GW7", 77);
  device->before = "GW7";
  EXPECT_EQ(line.exchangeWithDevice("GW7", kRead), answerHex(1, 77));
}

// A device that re-dials while its old link lingers is served on its new link at once.
TEST_F(DialInLineTest, ADeviceThatDialsAgainReplacesItsOldLink) {
  useOptions(8, Registration::First, "");
  auto old = registered("DTU5", 1);
  old->answering = false;
  auto again = registered("DTU5", 2);
  EXPECT_TRUE(sawEvent("replaced 1 DTU5"));
  EXPECT_EQ(line.connectionOfDevice("DTU5"), 2);
  EXPECT_TRUE(
      serveEventsUntil([&] { return old->socket.state() == QAbstractSocket::UnconnectedState; }));
  EXPECT_EQ(line.exchangeWithDevice("DTU5", kRead), answerHex(1, 2));
  // One row per device: the replaced link is no longer listed beside the new one.
  ASSERT_EQ(line.connections().size(), 1u);
  EXPECT_EQ(line.connections()[0].id, 2);
}

TEST_F(DialInLineTest, AtTheLimitANewConnectionReplacesTheOneSilentLongest) {
  useOptions(2, Registration::None, "");
  DialingDevice quiet(line.listeningPort(), 1);
  ASSERT_TRUE(quiet.connected());
  ASSERT_TRUE(serveEventsUntil([&] { return line.connections().size() == 1; }));
  DialingDevice talking(line.listeningPort(), 2);
  ASSERT_TRUE(talking.connected());
  ASSERT_TRUE(serveEventsUntil([&] { return line.connections().size() == 2; }));
  EXPECT_EQ(line.exchange(kRead), answerHex(1, 2));

  DialingDevice newcomer(line.listeningPort(), 3);
  ASSERT_TRUE(newcomer.connected());
  ASSERT_TRUE(serveEventsUntil([&] { return sawEvent("replaced 1 "); }));
  EXPECT_TRUE(
      serveEventsUntil([&] { return quiet.socket.state() == QAbstractSocket::UnconnectedState; }));
  EXPECT_EQ(peerId, "3");
  EXPECT_EQ(line.exchange(kRead), answerHex(1, 3));
  const std::string logged = log.view.text;
  EXPECT_NE(logged.find("连接数已满，断开最久无数据的连接: 连接1"), std::string::npos);
}

TEST_F(DialInLineTest, ADeviceSilentPastTheHeartbeatTimeoutGoesOffline) {
  useOptions(8, Registration::First, "FE", 1);
  auto device = registered("SLEEPY", 1);
  ASSERT_TRUE(serveEventsUntil([&] { return sawEvent("offline 1 SLEEPY"); }, 4000));
  EXPECT_TRUE(sawEvent("gone 1 SLEEPY"));
  EXPECT_FALSE(line.connectionOfDevice("SLEEPY"));
  EXPECT_FALSE(line.connections()[0].online);
  EXPECT_TRUE(serveEventsUntil(
      [&] { return device->socket.state() == QAbstractSocket::UnconnectedState; }));
}

// What another device sends while one is asked is shown, never taken as the answer.
TEST_F(DialInLineTest, AnotherDevicesBytesDuringAnExchangeAreNotItsAnswer) {
  useOptions(8, Registration::First, "");
  auto asked = registered("A", 1);
  auto other = registered("B", 2);
  asked->answering = false;
  timeout = "300";
  QTimer::singleShot(50, [&] { other->send(bytesOf(answerHex(1, 2))); });
  EXPECT_EQ(line.exchangeWithDevice("A", kRead), "");
  EXPECT_NE(log.view.text.find(BytesToHexText(FrameBytes(answerHex(1, 2)))), std::string::npos);
}

// Out of descriptors, the system turns a device away: the log says so, and the device is taken
// once a descriptor is free again.
TEST_F(DialInLineTest, AConnectionTheSystemRefusesIsLoggedAndTakenOnceItCanBe) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers probe memory through descriptors this test takes away";
#endif
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  const int lowestFree = ::dup(0);
  ASSERT_GE(lowestFree, 0);
  ::close(lowestFree);
  // Room for the device's own socket and nothing more.
  rlimit low = saved;
  low.rlim_cur = static_cast<rlim_t>(lowestFree) + 1;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  DialingDevice device(line.listeningPort(), 1);
  const bool refused =
      serveEventsUntil([&] { return log.view.text.find("系统拒绝了新连接") != std::string::npos; });
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_TRUE(refused) << log.view.text;
  EXPECT_TRUE(serveEventsUntil([&] { return line.connections().size() == 1; }));
}

TEST_F(DialInLineTest, AFrameAsFirstArrivalIsNoRegistration) {
  useOptions(8, Registration::First, "");
  DialingDevice device(line.listeningPort(), 1);
  ASSERT_TRUE(device.connected());
  device.send(bytesOf(answerHex(1, 4)));
  ASSERT_TRUE(serveEventsUntil([&] { return !line.answerSlot().answer.empty(); }));
  EXPECT_EQ(line.connections()[0].device, "");
  EXPECT_FALSE(sawEvent("registered 1 "));
}

} // namespace
} // namespace telvaro
