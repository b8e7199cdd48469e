// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/codepage.h"
#include "frame/frame_bytes.h"

#include <gtest/gtest.h>

namespace telvaro {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(FrameBytes, PairsTheTextFromItsFirstByteAndSkipsWhatIsNoDigit) {
  const struct {
    std::string frame;
    Bytes bytes;
  } cases[] = {
      {"010300000001840A", {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}},
      {"", {}},
      {"ff0a", {0xFF, 0x0A}},
      // Blanks are paired like digits and shift what follows.
      {"01 03", {0x01, 0x00, 0x03}},
      // A 13-digit command joined to its CRC: the pairs run across the join, the last is single.
      {"0103000000011840A", {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x18, 0x40, 0x0A}},
      // One digit in a piece gives its value, none gives 0.
      {"0G", {0x00}},
      {"G1", {0x01}},
      {"zz", {0x00}},
      // A double-byte character fills a whole piece.
      {"01" + Cp936<"中">() + "02", {0x01, 0x00, 0x02}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(FrameBytes(c.frame), c.bytes) << c.frame;
}

TEST(BytesToHexText, WritesTwoUpperCaseDigitsPerByte) {
  const Bytes bytes{0x01, 0x03, 0x02, 0x00, 0x00, 0xB8, 0x44, 0x0A, 0xFF};
  EXPECT_EQ(BytesToHexText(bytes), "0103020000B8440AFF");
  EXPECT_EQ(BytesToHexText({}), "");
}

} // namespace
} // namespace telvaro
