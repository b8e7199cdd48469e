// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/codepage.h"
#include "frame/crc.h"

#include <gtest/gtest.h>

namespace telvaro {
namespace {

// Checks the CRC-16/MODBUS of a frame given as hex text: FrameCrc reads the digits in pairs and
// writes the result low byte first, and CheckFrameCrc compares a frame's last four characters with
// the CRC of what precedes them.
TEST(FrameCrc, MatchesCrc16Modbus) {
  const struct {
    const char *body;
    const char *crc;
  } cases[] = {
      {"010300000001", "840A"},
      {"0106000AFFFF", "A878"},
      {"0106000affff", "A878"},
      {"", "FFFF"},
      // The standard check string "123456789": CRC 0x4B37, written low byte first.
      {"313233343536373839", "374B"},
      // Vectors computed with an independent implementation.
      {"110300000002", "C69B"},
      {"01100000000204CCCD4144", "6D63"},
      {"FE0200030001", "5DC5"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(FrameCrc(c.body), c.crc) << c.body;
}

// A spoiled pair counts as 00 as a whole. FrameBytes differs: it reads "G1" as 0x01.
TEST(FrameCrc, IgnoresALastUnpairedDigitAndReadsSpoiledPairsAsZero) {
  EXPECT_EQ(FrameCrc("0103000000010"), FrameCrc("010300000001"));
  EXPECT_EQ(FrameCrc("01 3"), FrameCrc("0100"));
  EXPECT_EQ(FrameCrc("01G1"), FrameCrc("0100"));
  EXPECT_EQ(FrameCrc("01" + Utf8ToCp936("中")), FrameCrc("0100"));
}

// The check digits must be upper case. "FFFF" passes because its body is empty and the CRC of
// nothing is FFFF; "FFF" is too short to hold a check.
TEST(CheckFrameCrc, AcceptsOnlyTheExactCheck) {
  EXPECT_TRUE(CheckFrameCrc("010300000001840A"));
  EXPECT_FALSE(CheckFrameCrc("010300000001840a"));
  EXPECT_FALSE(CheckFrameCrc("010300000001840B"));
  EXPECT_TRUE(CheckFrameCrc("FFFF"));
  EXPECT_FALSE(CheckFrameCrc("FFF"));
  EXPECT_FALSE(CheckFrameCrc(""));
}

} // namespace
} // namespace telvaro
