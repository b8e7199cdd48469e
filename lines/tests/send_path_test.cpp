// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/send_path.h"

#include "lines/tests/fake_line.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace telvaro {
namespace {

// Drives SendPath without a real window or device: FakeWindow supplies the command, line and
// interval and keeps what is written back, while three FakeLine objects remember the frames they
// take. A send waits for its answer with the event loop running, so scripted arrivals, repeat
// ticks and a second press can come while the first sendCommand is still on the stack. The tests
// then compare the check shown, the frames and the log records.
class FakeWindow : public SendWindow {
public:
  std::string command;
  std::string crc;
  LineKind line = LineKind::Serial;
  std::string repeatInterval = "50";
  bool scriptPollingEnabled = true;

  std::string commandText() const override { return command; }
  void setCrcText(const std::string &text) override { crc = text; }
  LineKind selectedLine() const override { return line; }
  std::string repeatIntervalText() const override { return repeatInterval; }
  void setScriptPollingEnabled(bool enabled) override { scriptPollingEnabled = enabled; }
};

// Runs the event loop for `milliseconds`.
void serveEventsFor(int milliseconds) {
  pauseServingMessages(milliseconds, PauseUnit::Milliseconds);
}

class SendPathTest : public testing::Test {
protected:
  // The order matters: the lines refer to the log, and path to the window and the lines. Members
  // are destroyed in reverse, so path goes first and the log last.
  TestLog log;
  FakeLine serial{log.log, "100", LineKind::Serial};
  FakeLine server{log.log, "100", LineKind::TcpServer};
  FakeLine client{log.log, "100", LineKind::TcpClient};
  FakeWindow window;
  SendPath path{window, {&serial, &server, &client}};
};

TEST_F(SendPathTest, SendsTheCommandWithItsCrcOnTheSelectedLine) {
  // With no bytes the CRC stays at its start value FFFF, and those two bytes are still sent. The
  // odd command keeps 840A, the CRC of its six whole bytes; the thirteenth digit, 1, then pairs
  // with the 8 of the CRC to give 0x18.
  const struct {
    const char *command;
    const char *crc;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"010300000001", "840A", {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}},
      {"", "FFFF", {0xFF, 0xFF}},
      // An odd command is joined to its CRC before pairing: nine bytes, the last from one digit.
      {"0103000000011", "840A", {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x18, 0x40, 0x0A}},
  };
  window.line = LineKind::TcpServer;
  server.timeout = "0";
  for (const auto &c : cases) {
    window.command = c.command;
    path.sendCommand();
    EXPECT_EQ(window.crc, c.crc) << c.command;
    ASSERT_FALSE(server.sent.empty());
    EXPECT_EQ(server.sent.back(), c.bytes) << c.command;
  }
  EXPECT_EQ(server.sent.size(), std::size(cases));
  EXPECT_TRUE(serial.sent.empty());
  EXPECT_TRUE(client.sent.empty());
}

TEST_F(SendPathTest, TheCheckBoxShowsTheSelectedLinesFramingsCheck) {
  window.command = "010300000001";
  window.line = LineKind::TcpClient;
  client.timeout = "0";
  // On TCP the six command bytes follow the header 0001 0000 0006, and the check shown is empty.
  // In ASCII the bytes sum to 5, so the check is 0x100 - 5 = FB; the digits go out as characters
  // between 3A and 0D 0A.
  const struct {
    Framing framing;
    const char *check;
    const char *frame;
  } cases[] = {
      {Framing::ModbusTcp, "", "000100000006010300000001"},
      {Framing::Rtu, "840A", "010300000001840A"},
      {Framing::Ascii, "FB", "3A30313033303030303030303146420D0A"},
  };
  for (const auto &c : cases) {
    client.setFraming(c.framing);
    path.sendCommand();
    EXPECT_EQ(window.crc, c.check);
    EXPECT_EQ(BytesToHexText(client.sent.back()), c.frame);
  }
}

TEST_F(SendPathTest, ALineThatRefusesLogsNothing) {
  window.command = "010300000001";
  window.line = LineKind::TcpServer;
  server.accepts = false;
  path.sendCommand();
  // The CRC is shown even though the line took nothing.
  EXPECT_EQ(window.crc, "840A");
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(SendPathTest, ACheckedRepeatRunsTheTimerAndLocksScriptPolling) {
  const struct {
    const char *interval;
    bool runs;
  } cases[] = {{"50", true}, {"0", false}, {"-3", false}, {"abc", false}};
  for (const auto &c : cases) {
    window.repeatInterval = c.interval;
    path.onRepeatSendClicked(true);
    EXPECT_EQ(path.Timer_RepeatSend.isActive(), c.runs) << c.interval;
    if (c.runs) {
      EXPECT_EQ(path.Timer_RepeatSend.interval(), 50);
    }
    // The lock follows the check box, not the timer: an interval that starts no timer still
    // disables script polling until the box is cleared.
    EXPECT_FALSE(window.scriptPollingEnabled) << c.interval;
    // A new interval counts from the next check only.
    window.repeatInterval = "70";
    if (c.runs) {
      EXPECT_EQ(path.Timer_RepeatSend.interval(), 50);
    }
    path.onRepeatSendClicked(false);
    EXPECT_FALSE(path.Timer_RepeatSend.isActive()) << c.interval;
    EXPECT_TRUE(window.scriptPollingEnabled) << c.interval;
  }
}

TEST_F(SendPathTest, RepeatTicksSendAgainAndAgain) {
  window.command = "010300000001";
  window.repeatInterval = "20";
  serial.onTransmit = [this] { serial.arriveAfter(1, "0103020000B844"); };
  path.onRepeatSendClicked(true);
  // Bounded by time, not by a fixed number of ticks: a loaded machine serves timers late.
  for (int waited = 0; waited < 5000 && serial.sent.size() < 3; waited += 10)
    serveEventsFor(10);
  path.onRepeatSendClicked(false);
  // Gives an answer still on its way time to be logged, so that answers and frames can be counted
  // one to one.
  serveEventsFor(50);
  EXPECT_GE(serial.sent.size(), 3u);
  const auto lines = log.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "<<<01 03 02 00 00 B8 44"),
            static_cast<long>(serial.sent.size()));
}

// A silent line with a period shorter than the timeout: every tick falls due inside a wait. The
// sends must not pile up inside each other; each one runs its full timeout.
TEST_F(SendPathTest, TicksDuringAWaitDoNotStackSends) {
  window.command = "010300000001";
  window.repeatInterval = "20";
  int deepest = 0;
  // Sampled while a frame is being transmitted, when the send itself already counts: a lone send
  // reads 1, one nested in another's wait reads 2.
  serial.onTransmit = [&] { deepest = std::max(deepest, path.sendsRunning()); };
  path.onRepeatSendClicked(true);
  for (int waited = 0; waited < 5000 && serial.sent.size() < 2; waited += 10)
    serveEventsFor(10);
  path.onRepeatSendClicked(false);
  // Stopping the timer does not end a send already waiting. Its no-answer record comes only after
  // the timeout, and without it the count below would fall short.
  for (int waited = 0; waited < 5000 && path.sendsRunning() > 0; waited += 10)
    serveEventsFor(10);
  EXPECT_EQ(deepest, 1);
  EXPECT_GE(serial.sent.size(), 2u);
  const auto lines = log.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), kNoAnswerRecord),
            static_cast<long>(serial.sent.size()));
}

TEST_F(SendPathTest, ASendPressedDuringAWaitRunsInsideIt) {
  window.command = "010300000001";
  int deepest = 0;
  serial.onTransmit = [&] { deepest = std::max(deepest, path.sendsRunning()); };
  // Fires 20 ms into the first send's 100 ms wait. The first transmit has returned by then, so its
  // callback can be replaced; only the second send gets an answer.
  QTimer::singleShot(20, [&] {
    serial.onTransmit = [&] {
      deepest = std::max(deepest, path.sendsRunning());
      serial.arriveAfter(2, "0103020000B844");
    };
    path.sendCommand();
  });
  path.sendCommand();
  EXPECT_EQ(deepest, 2);
  // The answer ends the inner send alone. The outer one can finish only after the inner has
  // returned, and logs its own timeout last.
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{">>>01 03 00 00 00 01 84 0A", ">>>01 03 00 00 00 01 84 0A",
                                      "<<<01 03 02 00 00 B8 44", kNoAnswerRecord}));
}

} // namespace
} // namespace telvaro
