// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/answers.h"
#include "frame/crc.h"
#include "frame/frame_bytes.h"

#include <gtest/gtest.h>

namespace telvaro {
namespace {

// Expected frames computed with an independent CRC and LRC routine; ":1103006B00037E" is the
// worked example of MODBUS ASCII.
TEST(RequestFrame, WrapsACommandForEachFraming) {
  const struct {
    Framing framing;
    const char *command;
    uint16_t transaction;
    const char *frame;
    const char *check;
  } cases[] = {
      {Framing::Rtu, "010300000001", 7, "010300000001840A", "840A"},
      // RTU keeps the text as typed: an odd command runs into its CRC, as it always has.
      {Framing::Rtu, "0103000000011", 7, "0103000000011840A", "840A"},
      {Framing::ModbusTcp, "010300000001", 1, "000100000006010300000001", ""},
      {Framing::ModbusTcp, "010300000001", 0xFFFF, "FFFF00000006010300000001", ""},
      {Framing::ModbusTcp, "0110000A000204CCCD4144", 0x1234,
       "1234000000"
       "0B"
       "0110000A000204CCCD4144",
       ""},
      {Framing::Ascii, "010300000001", 0, "3A30313033303030303030303146420D0A", "FB"},
      {Framing::Ascii, "1103006B0003", 0, "3A31313033303036423030303337450D0A", "7E"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(RequestFrame(c.framing, c.command, c.transaction), c.frame) << c.command;
    EXPECT_EQ(CheckText(c.framing, c.command), c.check) << c.command;
  }
}

TEST(ShownFrame, ShowsAsciiFramesAsTheirCharacters) {
  EXPECT_EQ(ShownFrame(Framing::Ascii, "3A30313033303030303030303146420D0A"), ":010300000001FB");
  // Bytes that are no characters of the frame say what they are.
  EXPECT_EQ(ShownFrame(Framing::Ascii, "3A3031FF0D"), ":01<FF><0D>");
  EXPECT_EQ(ShownFrame(Framing::ModbusTcp, "000100000006010300000001"), "000100000006010300000001");
}

TEST(UnwrapFrame, GivesTheMessageOnlyWhenTheFramingHolds) {
  const std::vector<uint8_t> message = FrameBytes("0103020000");
  const struct {
    Framing framing;
    const char *frame;
    bool holds;
  } cases[] = {
      {Framing::Rtu, "0103020000B844", true},
      {Framing::Rtu, "0103020000B845", false},
      {Framing::ModbusTcp, "0001000000050103020000", true},
      {Framing::ModbusTcp, "00010000000601030200", false},
      {Framing::Ascii, "3A3031303330323030303046410D0A", true},
      {Framing::Ascii, "3A3031303330323030303066610D0A", true}, // lower-case digits
      {Framing::Ascii,
       "3A30313033303230303030464"
       "10A",
       false},
  };
  for (const auto &c : cases) {
    const auto content = UnwrapFrame(c.framing, FrameBytes(c.frame));
    EXPECT_EQ(content.has_value(), c.holds) << c.frame;
    if (content && c.holds) {
      EXPECT_EQ(content->message, message) << c.frame;
    }
  }
}

TEST(CheckValues, MatchIndependentVectors) {
  const std::string catalogue = "123456789"; // the catalogue check of CRC-16/MODBUS
  EXPECT_EQ(Crc16({reinterpret_cast<const uint8_t *>(catalogue.data()), catalogue.size()}), 0x4B37);
  EXPECT_EQ(Lrc(FrameBytes("1103006B0003")), 0x7E);
  EXPECT_EQ(Lrc({}), 0x00);
}

} // namespace
} // namespace telvaro
