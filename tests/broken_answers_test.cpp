// SPDX-License-Identifier: GPL-3.0-or-later
// Answers as real devices and gateways deliver them: in chunks, in TCP segments, mixed with bytes
// of other protocols, late or not at all. Served by the scripted fault device; the register
// address of each request selects its behaviour (see fixtures/fault_device.py).
#include "lines/serial_line.h"
#include "lines/tcp_client_line.h"
#include "lines/tcp_server_line.h"

#include "lines/tests/test_log.h"
#include "tests/support/peers.h"
#include "tests/support/requests.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace telvaro {
namespace {

enum Behaviour {
  Whole = 0,
  OneByteChunks16ms = 1,
  TwoPieces20ms = 2,
  NoModbus5ms = 3,
  NoModbus30ms = 4,
  Silent = 5,
  HalfAnAnswer = 6,
  Late150ms = 7,
  CloseMidAnswer = 14,
  ShortOfItsByteCount = 16,
};

const std::string kWholeAnswer = "010302007BF867";
const std::string kHalfAnAnswer = "01030200";
const std::string kShortAnswer = "010302007B";
const std::string kHello = "48454C4C4F";
const std::string kHelloWorld = "48454C4C4F574F524C44";
const std::string kWorld = "574F524C44";

std::string requestFor(Behaviour behaviour) { return Request(1, 3, behaviour, 1); }

// Serves events until `done` holds or five seconds have passed; returns `done()`.
template <typename Condition> bool serveEventsUntil(Condition done) {
  const QDeadlineTimer deadline(5000);
  while (!done() && !deadline.hasExpired())
    pauseServingMessages(5, PauseUnit::Milliseconds);
  return done();
}

// The fault device behind each of the three lines.
enum class LineUnderTest { TcpClient, TcpServer, Serial };

class BrokenAnswers : public testing::TestWithParam<LineUnderTest> {
protected:
  void SetUp() override {
    if (GetParam() == LineUnderTest::Serial) {
      pair = std::make_unique<PtyPair>();
      ASSERT_TRUE(pair->ready()) << "socat did not make the pty pair";
      ptyDevice = StartFaultPtyDevice(*pair);
      ASSERT_TRUE(ptyDevice) << "the fault device did not start";
      serial.setPortOverrides({{3, pair->programEnd().toStdString()}});
      SerialSettings settings;
      settings.portNumber = 3;
      ASSERT_TRUE(serial.open(settings));
      return;
    }
    tcpDevice = StartFaultTcpDevice();
    ASSERT_TRUE(tcpDevice) << "the fault device did not start";
    if (GetParam() == LineUnderTest::TcpServer) {
      server.onAccepted(
          [this](const std::string &, uint16_t, int64_t id) { peerId = std::to_string(id); });
      ASSERT_TRUE(server.start("127.0.0.1", 0)) << server.lastError();
    }
    connect();
  }

  Line &line() {
    switch (GetParam()) {
    case LineUnderTest::TcpClient:
      return client;
    case LineUnderTest::TcpServer:
      return server;
    case LineUnderTest::Serial:
      break;
    }
    return serial;
  }

  // A connection to the device: ours to it, or its own to our server through a socat bridge.
  void connect() {
    if (GetParam() == LineUnderTest::TcpClient) {
      ASSERT_TRUE(client.connectTo("127.0.0.1", tcpDevice->port));
      return;
    }
    if (GetParam() == LineUnderTest::TcpServer) {
      ASSERT_TRUE(serveEventsUntil([&] { return !server.hasConnection(); }));
      bridge = StartTcpBridge(server.listeningPort(), tcpDevice->port);
      ASSERT_TRUE(serveEventsUntil([&] { return server.hasConnection(); }));
    }
  }

  // The device has handed every byte of its answer to the system, and what it sent is `hex`.
  void expectDeviceSent(const std::string &hex) {
    PeerProcess &device = ptyDevice ? *ptyDevice : *tcpDevice->process;
    const std::optional<QString> sent = device.waitForLine("SENT", 5000);
    ASSERT_TRUE(sent) << "the device did not answer";
    EXPECT_EQ(sent->toStdString(), hex);
  }

  TestLog log;
  std::string timeout = "400";
  std::string peerId;
  TcpClientLine client{log.log, [this] { return timeout; }};
  TcpServerLine server{log.log, [this] { return timeout; }, [this] { return peerId; }};
  std::unique_ptr<PtyPair> pair;
  SerialLine serial{log.log, [this] { return timeout; }};
  std::optional<TcpDevice> tcpDevice;
  std::unique_ptr<PeerProcess> ptyDevice;
  std::unique_ptr<PeerProcess> bridge;
};

TEST_P(BrokenAnswers, AnAnswerInPiecesIsReturnedWhole) {
  for (Behaviour behaviour : {Whole, OneByteChunks16ms, TwoPieces20ms})
    EXPECT_EQ(line().exchangeFrame(requestFor(behaviour)), kWholeAnswer) << behaviour;
}

// An answer that starts and never completes is what the operator hunts for: its bytes are the
// exchange's answer once the wait runs out, logged as received; only silence is no answer. The
// next exchange gets its own answer.
TEST_P(BrokenAnswers, AnAnswerCutShortIsReturnedWhenTheWaitRunsOut) {
  timeout = "150";
  const struct {
    Behaviour behaviour;
    std::string answer;
    std::string record;
  } cases[] = {
      {HalfAnAnswer, kHalfAnAnswer, "<<<01 03 02 00"},
      {ShortOfItsByteCount, kShortAnswer, "<<<01 03 02 00 7B"},
      {Silent, "", kNoAnswerRecord},
  };
  for (const auto &c : cases) {
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(line().exchangeFrame(requestFor(c.behaviour)), c.answer) << c.behaviour;
    EXPECT_GE(clock.elapsed(), 150) << c.behaviour << ": a strict beginning waits for the rest";
    EXPECT_EQ(log.lines().back(), c.record) << c.behaviour;
    EXPECT_EQ(line().exchangeFrame(requestFor(Whole)), kWholeAnswer) << "after " << c.behaviour;
  }
}

// A peer that closes the connection in the middle of an answer ends the wait at once: no more
// bytes can come.
TEST_P(BrokenAnswers, APeerThatClosesMidAnswerEndsTheWaitWithWhatItSent) {
  if (GetParam() == LineUnderTest::Serial)
    GTEST_SKIP() << "a serial line has no connection to close";
  timeout = "5000";
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(line().exchangeFrame(requestFor(CloseMidAnswer)), kHalfAnAnswer);
  EXPECT_LT(clock.elapsed(), 2500) << "held until the timeout";
  // What came, then the line that says the connection ended.
  const auto lines = log.lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "<<<01 03 02 00");
  EXPECT_EQ(lines.back().rfind("TCP连接已断开: 127.0.0.1:", 0), 0u) << lines.back();
  connect();
  EXPECT_EQ(line().exchangeFrame(requestFor(Whole)), kWholeAnswer);
}

// Closing the line (stopping the server) while half an answer waits, or sending again from within
// the wait, ends the waiting exchange with the bytes that came, not with nothing.
TEST_P(BrokenAnswers, ClosingTheLineOrSendingAgainEndsTheWaitWithWhatCame) {
  timeout = "5000";
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (line().answerSlot().answer != kHalfAnAnswer)
      return;
    watch.stop();
    std::string inner = "not sent";
    switch (GetParam()) {
    case LineUnderTest::TcpClient:
      client.disconnectFromDevice();
      break;
    case LineUnderTest::TcpServer:
      server.stop();
      break;
    case LineUnderTest::Serial:
      inner = serial.exchangeFrame(requestFor(Whole));
      EXPECT_EQ(inner, kWholeAnswer);
      break;
    }
  });
  watch.start(5);
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(line().exchangeFrame(requestFor(HalfAnAnswer)), kHalfAnAnswer);
  EXPECT_LT(clock.elapsed(), 2500) << "held until the timeout";
  EXPECT_EQ(log.lines().back(), "<<<01 03 02 00");
}

TEST_P(BrokenAnswers, ALateAnswerIsNeverTakenForTheNextOne) {
  timeout = "50";
  EXPECT_EQ(line().exchangeFrame(requestFor(Late150ms)), "");
  // The late answer reaches the line while no exchange waits; the next exchange throws it away.
  expectDeviceSent(kWholeAnswer);
  ASSERT_TRUE(serveEventsUntil([&] { return line().answerSlot().answer == kWholeAnswer; }));
  EXPECT_EQ(line().exchangeFrame(requestFor(Silent)), "");
  EXPECT_EQ(log.lines().back(), kNoAnswerRecord);
}

INSTANTIATE_TEST_SUITE_P(Lines, BrokenAnswers,
                         testing::Values(LineUnderTest::TcpClient, LineUnderTest::TcpServer,
                                         LineUnderTest::Serial),
                         [](const testing::TestParamInfo<LineUnderTest> &info) {
                           switch (info.param) {
                           case LineUnderTest::TcpClient:
                             return "TcpClient";
                           case LineUnderTest::TcpServer:
                             return "TcpServer";
                           case LineUnderTest::Serial:
                             break;
                           }
                           return "Serial";
                         });

// Bytes of another protocol end as the line's rule says: each TCP arrival, or ten milliseconds
// of silence on the serial line. The gaps are the device's; a loaded machine can stretch or
// shrink them, so each case passes on the first of three tries that shows the rule, and fails
// when none does.
using NoModbusBytes = BrokenAnswers;

// Ends well before the second burst, 30 ms after the first: a line that waited for silence or
// for the timeout (400 ms) would never return the first burst this soon.
constexpr qint64 kBeforeTheSecondBurstMs = 25;

TEST_P(NoModbusBytes, EndAtTheirArrivalOverTcp) {
  std::vector<std::string> seen;
  bool alone = false;
  for (int attempt = 0; attempt < 3 && !alone; ++attempt) {
    QElapsedTimer clock;
    clock.start();
    const std::string answer = line().exchangeFrame(requestFor(NoModbus30ms));
    const qint64 elapsed = clock.elapsed();
    seen.push_back(answer + " in " + std::to_string(elapsed) + " ms");
    alone = answer == kHello && elapsed < kBeforeTheSecondBurstMs;
    // The second burst lands while no exchange waits; the next exchange throws it away.
    serveEventsUntil([&] { return line().answerSlot().answer.ends_with(kWorld); });
  }
  EXPECT_TRUE(alone) << testing::PrintToString(seen);
}

INSTANTIATE_TEST_SUITE_P(Tcp, NoModbusBytes, testing::Values(LineUnderTest::TcpClient));

using SerialNoModbusBytes = BrokenAnswers;

TEST_P(SerialNoModbusBytes, EndAfterTenMillisecondsOfSilence) {
  // 30 ms apart: the first burst alone; the second lands in the slot afterwards and is thrown
  // away by the next exchange.
  std::string answer;
  for (int attempt = 0; attempt < 3 && answer != kHello; ++attempt) {
    answer = line().exchangeFrame(requestFor(NoModbus30ms));
    EXPECT_TRUE(serveEventsUntil([&] { return line().answerSlot().answer == kHelloWorld; }));
  }
  EXPECT_EQ(answer, kHello);
  timeout = "50";
  EXPECT_EQ(line().exchangeFrame(requestFor(Silent)), "");

  // 5 ms apart: one answer.
  timeout = "400";
  answer.clear();
  for (int attempt = 0; attempt < 3 && answer != kHelloWorld; ++attempt)
    answer = line().exchangeFrame(requestFor(NoModbus5ms));
  EXPECT_EQ(answer, kHelloWorld);
}

INSTANTIATE_TEST_SUITE_P(Serial, SerialNoModbusBytes, testing::Values(LineUnderTest::Serial));

} // namespace
} // namespace telvaro
