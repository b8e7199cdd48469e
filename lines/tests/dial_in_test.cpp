// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/dial_in.h"

#include "frame/codepage.h"
#include "frame/frame_bytes.h"

#include <gtest/gtest.h>

namespace telvaro {
namespace {

TEST(DialIn, HeartbeatsAreCutFromBothEndsButNeverFromAWholeAnswer) {
  // "Whole" stands for the answer rule: here, exactly the bytes 01 03 02 00 FE.
  const std::vector<uint8_t> answer = FrameBytes("01030200FE");
  const auto isWhole = [&answer](std::span<const uint8_t> rest) {
    // With both ends given, `std::equal` compares the lengths too, so a mere beginning of the
    // answer does not count as whole.
    return std::equal(rest.begin(), rest.end(), answer.begin(), answer.end());
  };
  struct Case {
    const char *bytes;
    const char *heartbeat;
    bool guarded;
    // `lead` and `trail` are bytes, `count` is heartbeats: one 70 69 6E 67 in front gives 4, 0 and
    // 1.
    size_t lead, trail, count;
  };
  const Case cases[] = {
      {"FE", "FE", false, 1, 0, 1},
      {"FEFEFE", "FE", false, 3, 0, 3},
      {"FE0103FE", "FE", false, 1, 1, 2},
      {"0103", "FE", false, 0, 0, 0},
      {"0103", "", false, 0, 0, 0},
      {"70696E6701", "70696E67", false, 4, 0, 1},
      {"706901", "70696E67", false, 0, 0, 0},
      // The answer's own last byte is the heartbeat's: only the heartbeat after it goes.
      {"01030200FEFE", "FE", true, 0, 1, 1},
      {"01030200FE", "FE", true, 0, 0, 0},
      {"FE01030200FE", "FE", true, 1, 0, 1},
      // Without the guard the same bytes lose the answer's last byte.
      {"01030200FEFE", "FE", false, 0, 2, 2},
  };
  for (const Case &c : cases) {
    const std::vector<uint8_t> bytes = FrameBytes(c.bytes);
    const std::vector<uint8_t> heartbeat = FrameBytes(c.heartbeat);
    // An empty function means no guard. With it, 01 03 02 00 FE FE loses one FE, the rest is whole
    // and cutting stops; without it both go.
    const HeartbeatCut cut = CutHeartbeats(
        bytes, heartbeat, c.guarded ? isWhole : std::function<bool(std::span<const uint8_t>)>());
    EXPECT_EQ(cut.lead, c.lead) << c.bytes << " / " << c.heartbeat;
    EXPECT_EQ(cut.trail, c.trail) << c.bytes << " / " << c.heartbeat;
    EXPECT_EQ(cut.count, c.count) << c.bytes << " / " << c.heartbeat;
  }
}

TEST(DialIn, DeviceIdsAreTextWhenPrintableAndHexOtherwise) {
  const std::vector<uint8_t> imei = {'8', '6', '1', '2'};
  EXPECT_EQ(DeviceIdText(imei), "8612");
  // A space counts as printable, so the ID stays text.
  EXPECT_EQ(DeviceIdText(FrameBytes("4454552031")), "DTU 1");
  EXPECT_EQ(DeviceIdText(FrameBytes("86010000FF")), "86010000FF");
  // Two unprintable bytes, CR and LF, turn the whole ID into hex, the letters "AB" included.
  EXPECT_EQ(DeviceIdText(FrameBytes("41420D0A")), "41420D0A");
}

TEST(DialIn, HeartbeatTextsAreHexBytes) {
  EXPECT_EQ(HexDigitsToBytes("FE"), std::vector<uint8_t>{0xFE});
  EXPECT_EQ(HexDigitsToBytes("70 69 6e 67"), (std::vector<uint8_t>{0x70, 0x69, 0x6E, 0x67}));
  // Empty text is valid and gives no bytes, unlike the malformed texts below, which give no value
  // at all.
  EXPECT_EQ(HexDigitsToBytes(""), std::vector<uint8_t>{});
  // Spaces may stand between bytes but not inside one: "70 69" is read, "F E" is refused.
  for (const char *bad : {"F", "FEX", "F E", "ping", "0x01"})
    EXPECT_EQ(HexDigitsToBytes(bad), std::nullopt) << bad;
}

TEST(DialIn, RegistrationKeysRoundTrip) {
  for (const Registration registration :
       {Registration::None, Registration::First, Registration::Prefix})
    EXPECT_EQ(RegistrationFromKey(RegistrationKey(registration)), registration);
  EXPECT_EQ(RegistrationKey(Registration::First), Cp936<"首包">());
  // An unknown key gives no value instead of falling back to a mode.
  EXPECT_EQ(RegistrationFromKey("first"), std::nullopt);
}

} // namespace
} // namespace telvaro
