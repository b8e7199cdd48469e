// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/serial_line.h"

#include "lines/tests/test_log.h"
#include "tests/support/peers.h"
#include "tests/support/requests.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace telvaro {
namespace {

// Drives a SerialLine over a pty pair with a pymodbus device at the far end. Requests go in as
// complete hex frames with their checksum, and answers are compared with theirs, so a single wrong
// byte fails a test. The fixture only prepares the line; a test opens it with its own settings,
// under the port number that the map ties to the pty.
constexpr int kPort = 7;

class SerialLineTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(pair.ready()) << "socat did not make the pty pair";
    device = StartModbusPtyDevice(pair);
    ASSERT_TRUE(device) << "the pymodbus device did not start";
  }

  PtyPair pair;
  std::unique_ptr<PeerProcess> device;
  TestLog log;
  std::string timeout = "2000";
  // Built before SetUp runs, and its initialiser reads pair, log and timeout, so it must stay
  // declared after them.
  SerialLine line{log.log, [this] { return timeout; }, {{kPort, pair.programEnd().toStdString()}}};
};

TEST_F(SerialLineTest, ReadsGiveTheDevicesExactAnswerFrames) {
  SerialSettings settings;
  settings.portNumber = kPort;
  settings.baudRate = 19200;
  ASSERT_TRUE(line.open(settings));
  const struct {
    const char *request;
    // The last two bytes are the CRC, low byte first as Modbus RTU sends it.
    const char *answer;
  } cases[] = {
      {"010300000001840A", "010302007BF867"},
      {"01040000000271CB", "010404000A0014DB89"},
      {"01010000000ABC0D", "01010205017B6C"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(line.exchangeFrame(c.request), c.answer) << c.request;
  EXPECT_EQ(log.lines().size(), 2 * std::size(cases));
}

TEST_F(SerialLineTest, AStationNobodyAnswersGivesNoAnswerAfterTheTimeout) {
  SerialSettings settings;
  settings.portNumber = kPort;
  ASSERT_TRUE(line.open(settings));
  // Changed after opening: the line gets the timeout through its callback, so the new value
  // applies to the next exchange.
  timeout = "200";
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(line.exchangeFrame(Request(5, 3, 0, 1)), "");
  EXPECT_GE(clock.elapsed(), 200);
  // A silent station still gives two records, with the no-answer record in place of the received
  // frame.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{">>>05 03 00 00 00 01 85 8E", kNoAnswerRecord}));
}

TEST_F(SerialLineTest, OpeningFailsCleanlyAndAClosedLineRefusesFrames) {
  SerialLine missing(log.log, [this] { return timeout; }, {{kPort, "/nonexistent/tty"}});
  SerialSettings settings;
  settings.portNumber = kPort;
  EXPECT_FALSE(missing.open(settings));
  EXPECT_FALSE(missing.isOpen());
  // The reason names the device, so that a command line can say which one failed.
  EXPECT_NE(missing.lastError().find("/nonexistent/tty"), std::string::npos) << missing.lastError();

  SerialSettings oneAndHalf = settings;
  oneAndHalf.stopBits = SerialStopBits::OneAndHalf;
  // The refused setting must leave the line closed but usable, since the same object opens with
  // the plain settings next.
  EXPECT_FALSE(line.open(oneAndHalf));
  EXPECT_FALSE(line.isOpen());

  ASSERT_TRUE(line.open(settings));
  SerialLine second(log.log, [this] { return timeout; },
                    {{kPort, pair.programEnd().toStdString()}});
  EXPECT_FALSE(second.open(settings)) << "the port is held by the first line";
  EXPECT_FALSE(second.lastError().empty());
  EXPECT_TRUE(line.lastError().empty()) << "a successful open clears the reason";

  line.close();
  // The second call checks that closing a closed line changes nothing.
  line.close();
  EXPECT_FALSE(line.isOpen());
  EXPECT_EQ(line.exchangeFrame("010300000001840A"), "");
  EXPECT_EQ(missing.exchangeFrame("010300000001840A"), "");
  // All three lines share this log, so it also shows that failed opens and refused frames leave no
  // record.
  EXPECT_TRUE(log.lines().empty());

  // Closed and open again, with two stop bits and even parity this time.
  settings.stopBits = SerialStopBits::Two;
  settings.parity = SerialParity::Even;
  ASSERT_TRUE(line.open(settings));
  // A pty passes bytes whatever the parity and stop bits, so this shows that the settings are
  // accepted and the line works again, not how the bits look on a wire.
  EXPECT_EQ(line.exchangeFrame("010300000001840A"), "010302007BF867");
}

} // namespace
} // namespace telvaro
