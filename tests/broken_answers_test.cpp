// Answers as real devices and gateways deliver them: in chunks, in TCP segments, mixed with bytes
// of other protocols, late or not at all. Served by the scripted fault device; the register
// address of each request selects its behaviour (see fixtures/fault_device.py).
#include "lines/serial_line.h"
#include "lines/tcp_client_line.h"

#include "lines/tests/test_log.h"
#include "tests/support/peers.h"
#include "tests/support/requests.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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
};

const std::string kWholeAnswer = "010302007BF867";
const std::string kHello = "48454C4C4F";
const std::string kHelloWorld = "48454C4C4F574F524C44";

std::string requestFor(Behaviour behaviour) { return Request(1, 3, behaviour, 1); }

class TcpBrokenAnswers : public testing::Test {
protected:
  void SetUp() override {
    device = StartFaultTcpDevice();
    ASSERT_TRUE(device) << "the fault device did not start";
    ASSERT_TRUE(line.connectTo("127.0.0.1", device->port));
  }
  TestLog log;
  std::string timeout = "400";
  TcpClientLine line{log.log, [this] { return timeout; }};
  std::optional<TcpDevice> device;
};

TEST_F(TcpBrokenAnswers, AnAnswerInPiecesIsReturnedWhole) {
  for (Behaviour behaviour : {Whole, OneByteChunks16ms, TwoPieces20ms})
    EXPECT_EQ(line.exchange(requestFor(behaviour)), kWholeAnswer) << behaviour;
}

TEST_F(TcpBrokenAnswers, BytesThatAreNoAnswerEndAtTheirArrival) {
  QElapsedTimer clock;
  clock.start();
  const std::string answer = line.exchange(requestFor(NoModbus30ms));
  // Normally the first burst alone; a busy machine may read both bursts at once.
  EXPECT_TRUE(answer == kHello || answer == kHelloWorld) << answer;
  EXPECT_LT(clock.elapsed(), 400) << "held until the timeout";
}

TEST_F(TcpBrokenAnswers, HalfAnAnswerOrNoneRunsIntoTheTimeout) {
  timeout = "150";
  for (Behaviour behaviour : {HalfAnAnswer, Silent}) {
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(line.exchange(requestFor(behaviour)), "") << behaviour;
    EXPECT_GE(clock.elapsed(), 150) << behaviour;
    EXPECT_EQ(log.lines().back(), kNoAnswerRecord) << behaviour;
  }
}

TEST_F(TcpBrokenAnswers, ALateAnswerIsNeverTakenForTheNextOne) {
  timeout = "50";
  EXPECT_EQ(line.exchange(requestFor(Late150ms)), "");
  // The late answer reaches the system while nobody reads the socket.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_EQ(line.exchange(requestFor(Silent)), "");
  EXPECT_EQ(log.lines().back(), kNoAnswerRecord);
}

class SerialBrokenAnswers : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(pair.ready()) << "socat did not make the pty pair";
    device = StartFaultPtyDevice(pair);
    ASSERT_TRUE(device) << "the fault device did not start";
    SerialSettings settings;
    settings.portNumber = 3;
    ASSERT_TRUE(line.open(settings));
  }
  PtyPair pair;
  std::unique_ptr<PeerProcess> device;
  TestLog log;
  std::string timeout = "400";
  SerialLine line{log.log, [this] { return timeout; }, {{3, pair.programEnd().toStdString()}}};
};

TEST_F(SerialBrokenAnswers, AnAnswerInChunksFartherApartThanTheSilenceIsReturnedWhole) {
  for (Behaviour behaviour : {Whole, OneByteChunks16ms, TwoPieces20ms})
    EXPECT_EQ(line.exchange(requestFor(behaviour)), kWholeAnswer) << behaviour;
}

TEST_F(SerialBrokenAnswers, BytesThatAreNoAnswerEndAfterTenMillisecondsOfSilence) {
  // 30 ms apart: the first burst alone; the second lands in the slot afterwards and is thrown
  // away by the next exchange.
  EXPECT_EQ(line.exchange(requestFor(NoModbus30ms)), kHello);
  pauseServingMessages(60, PauseUnit::Milliseconds);
  EXPECT_EQ(line.answerSlot().answer, kHelloWorld);
  timeout = "50";
  EXPECT_EQ(line.exchange(requestFor(Silent)), "");

  // 5 ms apart: one answer. The gap is the device's; a loaded machine can stretch it past the
  // 10 ms, so one joined answer in three tries is enough.
  timeout = "400";
  std::string answer;
  for (int attempt = 0; attempt < 3 && answer != kHelloWorld; ++attempt)
    answer = line.exchange(requestFor(NoModbus5ms));
  EXPECT_EQ(answer, kHelloWorld);
}

TEST_F(SerialBrokenAnswers, HalfAnAnswerOrNoneRunsIntoTheTimeout) {
  timeout = "150";
  for (Behaviour behaviour : {HalfAnAnswer, Silent}) {
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(line.exchange(requestFor(behaviour)), "") << behaviour;
    EXPECT_GE(clock.elapsed(), 150) << behaviour;
  }
}

TEST_F(SerialBrokenAnswers, ALateAnswerIsNeverTakenForTheNextOne) {
  timeout = "50";
  EXPECT_EQ(line.exchange(requestFor(Late150ms)), "");
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_EQ(line.exchange(requestFor(Silent)), "");
}

} // namespace
} // namespace telvaro
