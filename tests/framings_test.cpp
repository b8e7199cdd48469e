// SPDX-License-Identifier: GPL-3.0-or-later
// Modbus TCP and ASCII through every line that carries them, against devices we did not write:
// pymodbus with its socket and ASCII framers, and libmodbus's Modbus TCP server.
#include "frame/answers.h"
#include "lines/serial_line.h"
#include "lines/tcp_client_line.h"
#include "lines/tcp_server_line.h"
#include "lines/tests/test_log.h"
#include "tests/support/peers.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <memory>

namespace telvaro {
namespace {

// Runs the same two tests once for each table row, which pairs a framing with a kind of line and a
// peer device. SetUp starts the peer, opens the matching line to it and keeps it as a plain Line,
// so the test bodies work the same over pty, client and server. The framing is set last. From then
// on a test hands over bare message bytes as hex, without header or checksum, and compares either
// the unwrapped answer or the logged frame.
enum class Device { PymodbusSocket, PymodbusAscii, Libmodbus };

struct FramingCase {
  const char *name;
  Framing framing;
  LineKind line;
  Device device;
};

const FramingCase kCases[] = {
    {"TcpOnTheClientLineToPymodbus", Framing::ModbusTcp, LineKind::TcpClient,
     Device::PymodbusSocket},
    {"TcpOnTheClientLineToLibmodbus", Framing::ModbusTcp, LineKind::TcpClient, Device::Libmodbus},
    {"TcpOnTheServerLineToPymodbus", Framing::ModbusTcp, LineKind::TcpServer,
     Device::PymodbusSocket},
    {"TcpOnTheServerLineToLibmodbus", Framing::ModbusTcp, LineKind::TcpServer, Device::Libmodbus},
    {"AsciiOnTheClientLine", Framing::Ascii, LineKind::TcpClient, Device::PymodbusAscii},
    {"AsciiOnTheServerLine", Framing::Ascii, LineKind::TcpServer, Device::PymodbusAscii},
    {"AsciiOnTheSerialLine", Framing::Ascii, LineKind::Serial, Device::PymodbusAscii},
};

// Polls in short pauses that serve messages, so that handlers such as the accept callback can run
// while the test waits. The condition is read once more after the loop, so one that turns true
// during the last pause still counts.
template <typename Condition> bool serveEventsUntil(Condition done) {
  const QDeadlineTimer deadline(5000);
  while (!done() && !deadline.hasExpired())
    pauseServingMessages(10, PauseUnit::Milliseconds);
  return done();
}

class FramingsTest : public testing::TestWithParam<FramingCase> {
protected:
  void SetUp() override {
    const FramingCase &c = GetParam();
    if (c.line == LineKind::Serial) {
      ASSERT_TRUE(pair.ready()) << "socat did not make the pty pair";
      ptyDevice = StartModbusPtyDevice(pair, "ascii");
      ASSERT_TRUE(ptyDevice) << "the pymodbus device did not start";
      // The settings below keep their default port number, so the map has to list the pty under
      // that number, 1.
      auto serial = std::make_unique<SerialLine>(
          log.log, [this] { return timeout; },
          std::map<int, std::string>{{1, pair.programEnd().toStdString()}});
      SerialSettings settings;
      settings.baudRate = 19200;
      ASSERT_TRUE(serial->open(settings));
      line = std::move(serial);
    } else {
      device = c.device == Device::Libmodbus
                   ? StartLibmodbusTcpDevice()
                   : StartModbusTcpDevice(c.device == Device::PymodbusAscii ? "ascii" : "socket");
      ASSERT_TRUE(device) << "the device did not start";
      if (c.line == LineKind::TcpClient) {
        auto client = std::make_unique<TcpClientLine>(log.log, [this] { return timeout; });
        ASSERT_TRUE(client->connectTo("127.0.0.1", device->port));
        line = std::move(client);
      } else {
        // The second callback is read when the line needs its peer, so it may be passed now
        // although peerId is still empty.
        auto server = std::make_unique<TcpServerLine>(
            log.log, [this] { return timeout; }, [this] { return peerId; });
        // Has to be registered before the bridge connects: a connection accepted earlier would
        // leave peerId empty and the wait below would run out.
        server->onAccepted(
            [this](const std::string &, uint16_t, int64_t id) { peerId = std::to_string(id); });
        ASSERT_TRUE(server->start("127.0.0.1", 0)) << server->lastError();
        // Device and line both listen here, so socat connects to each of them and passes the bytes
        // across.
        bridge = StartTcpBridge(server->listeningPort(), device->port);
        ASSERT_TRUE(serveEventsUntil([this] { return !peerId.empty(); }));
        line = std::move(server);
      }
    }
    line->setFraming(c.framing);
  }

  PtyPair pair;
  std::unique_ptr<PeerProcess> ptyDevice;
  std::optional<TcpDevice> device;
  std::unique_ptr<PeerProcess> bridge;
  TestLog log;
  std::string timeout = "2000";
  std::string peerId;
  // Declared last and so destroyed first, while the log, timeout and peerId its callbacks use
  // still exist.
  std::unique_ptr<Line> line;
};

TEST_P(FramingsTest, ReadsAndWritesAnswerInTheLinesFraming) {
  const Framing framing = GetParam().framing;
  // Two holding registers (123, 2), two input registers (10, 20), ten coils.
  const struct {
    const char *command;
    // The byte count follows the function code. Ten coils need two bytes, lowest bit first: 05 01
    // means coils 0, 2 and 8 are on.
    const char *message;
  } reads[] = {
      {"010300000002", "010304007B0002"},
      {"010400000002", "010404000A0014"},
      {"01010000000A", "0101020501"},
  };
  for (const auto &r : reads) {
    const std::string answer = line->exchange(r.command);
    const auto content = UnwrapFrame(framing, FrameBytes(answer));
    ASSERT_TRUE(content) << r.command << " gave " << answer;
    EXPECT_EQ(BytesToHexText(content->message), r.message) << r.command;
    if (framing == Framing::ModbusTcp) {
      // Modbus TCP answers repeat the request's transaction number; ASCII frames carry none, hence
      // the condition.
      const auto request = UnwrapFrame(framing, FrameBytes(line->lastFrame()));
      EXPECT_EQ(content->transaction, request->transaction) << r.command;
    }
  }
  EXPECT_EQ(CheckReadAnswer(framing, "1", "0", "0", line->exchange("010300000001")), "123");
  // Writes 0x0063, which is 99, to register 2; the next read must give it back.
  EXPECT_EQ(CheckWriteAnswer(framing, "1", line->exchange("010600020063")), "");
  EXPECT_EQ(CheckReadAnswer(framing, "1", "0", "0", line->exchange("010300020001")), "99");
  // An exchange logs one record sent and one received: three table reads and three single
  // exchanges make 12.
  EXPECT_EQ(log.lines().size(), 2 * (std::size(reads) + 3));
}

TEST_P(FramingsTest, TheLogShowsTheFramesAsTheyWentOverTheWire) {
  line->exchange("010300000001");
  const std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  if (GetParam().framing == Framing::Ascii) {
    // The last byte is the LRC, the negated sum of the bytes before it: 01+03+01 is 05, giving FB.
    EXPECT_EQ(lines[0], ">>>:010300000001FB");
    EXPECT_EQ(lines[1], "<<<:010302007B7F");
  } else {
    // A fresh line numbers its first transaction 1. The length field counts the bytes after it, 6
    // here and 5 in the answer.
    EXPECT_EQ(lines[0], ">>>00 01 00 00 00 06 01 03 00 00 00 01");
    EXPECT_EQ(lines[1], "<<<00 01 00 00 00 05 01 03 02 00 7B");
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, FramingsTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FramingCase> &info) {
                           // GoogleTest accepts only letters, digits and underscores here, and the
                           // names must be unique.
                           return std::string(info.param.name);
                         });

} // namespace
} // namespace telvaro
