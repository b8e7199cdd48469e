// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/scan_texts.h"

#include "frame/codepage.h"

#include <gtest/gtest.h>

namespace telvaro {
namespace {

// Checks the operator's texts of a scan: its progress, one answer, the closing summary and a
// refused setting. The text functions return code page 936, so each result passes through utf8()
// before it is compared with the UTF-8 literals.
std::string utf8(const std::string &text) { return Cp936ToUtf8(text); }

TEST(ScanTexts, ProgressNamesTheSettingStationAndWholeSecondsLeft) {
  // The time left is rounded up: 12'001 ms reads as 13 seconds. The 10 and the 494 do not show in
  // the text.
  EXPECT_EQ(utf8(ScanProgressText({10, 494, ScanSetting{19200, SerialParity::Even}, 17, 12'001})),
            "19200 偶  站号 17  剩余 13 秒");
  // On TCP there is no setting; the last station still shows a second.
  EXPECT_EQ(utf8(ScanProgressText({246, 247, std::nullopt, 247, 50})), "站号 247  剩余 1 秒");
}

TEST(ScanTexts, AnExceptionAnswerShowsItsCodeAndName) {
  ScanFind find;
  find.answer = "11830250F1";
  EXPECT_EQ(utf8(ScanAnswerText(Framing::Rtu, find)), "11830250F1");
  find.exception = 2;
  EXPECT_EQ(utf8(ScanAnswerText(Framing::Rtu, find)),
            "11830250F1  异常 02 " + utf8(ExceptionName(2)));
  // A code without a name ends the text after its two hex digits.
  find.exception = 0x77;
  EXPECT_EQ(utf8(ScanAnswerText(Framing::Rtu, find)), "11830250F1  异常 77");
}

TEST(ScanTexts, TheSummarySaysHowTheScanEndedWithNoiseAndRefusals) {
  ScanSummary summary;
  summary.found = 2;
  EXPECT_EQ(utf8(ScanSummaryText(summary)), "扫描完成：找到 2 台");
  summary.end = ScanEnd::Stopped;
  summary.noise = {{ScanSetting{9600, SerialParity::None}, 3}, {std::nullopt, 1}};
  // Refused settings are only counted, while noise is listed entry by entry, each with its own
  // count.
  summary.refused = {{19200, SerialParity::Odd}};
  EXPECT_EQ(utf8(ScanSummaryText(summary)),
            "扫描已停止：找到 2 台；杂波 9600 无 3 次；杂波 1 次；串口不接受的设置 1 个");
  SerialSettings kept;
  kept.baudRate = 19200;
  EXPECT_EQ(utf8(ScanRefusalText({19200, SerialParity::Even}, kept, "Invalid argument")),
            "串口不接受 19200 偶 (Invalid argument)，按 19200 无 继续扫描");
}

} // namespace
} // namespace telvaro
