// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/scan_texts.h"

#include "frame/codepage.h"
#include "frame/hex_text.h"

namespace telvaro {

// Builds the scan window's strings piece by piece. ParityText supplies the parity word to
// ScanSettingText, and the progress, summary and refusal texts go through ScanSettingText, so a
// setting reads alike in all of them. No state is kept between calls; each result depends on the
// arguments.
std::string ParityText(SerialParity parity) {
  switch (parity) {
  case SerialParity::Odd:
    return Cp936<"奇">();
  case SerialParity::Even:
    return Cp936<"偶">();
  case SerialParity::Mark:
    return Cp936<"标记">();
  case SerialParity::Space:
    return Cp936<"空格">();
  // None leaves the switch for the last return, which also catches a value outside the enum.
  case SerialParity::None:
    break;
  }
  return Cp936<"无">();
}

std::string ScanSettingText(const ScanSetting &setting) {
  return std::to_string(setting.baudRate) + " " + ParityText(setting.parity);
}

std::string ScanProgressText(const ScanProgress &progress) {
  std::string text;
  if (progress.setting)
    text = ScanSettingText(*progress.setting) + "  ";
  // Whole seconds, rounded up, so that the last station never shows 0 left.
  const int64_t seconds = (progress.millisecondsLeft + 999) / 1000;
  // 11001 ms left gives (11001 + 999) / 1000 = 12 seconds; exactly 0 ms still gives 0.
  return text + Cp936<"站号 ">() + std::to_string(progress.station) + Cp936<"  剩余 ">() +
         std::to_string(seconds) + Cp936<" 秒">();
}

std::string ScanAnswerText(Framing framing, const ScanFind &find) {
  std::string text = ShownFrame(framing, find.answer);
  if (!find.exception)
    return text;
  // substr(6) skips the first six characters of Hex8's text; it would throw std::out_of_range on a
  // text shorter than six.
  text += Cp936<"  异常 ">() + Hex8(*find.exception).substr(6);
  if (const std::string &name = ExceptionName(*find.exception); !name.empty())
    text += " " + name;
  return text;
}

std::string ScanSummaryText(const ScanSummary &summary) {
  std::string text;
  switch (summary.end) {
  case ScanEnd::Finished:
    text = Cp936<"扫描完成">();
    break;
  case ScanEnd::Stopped:
    text = Cp936<"扫描已停止">();
    break;
  case ScanEnd::LineFailed:
    text = Cp936<"线路未打开或已断开，扫描中止">();
    break;
  }
  text += Cp936<"：找到 ">() + std::to_string(summary.found) + Cp936<" 台">();
  // Noise without a setting shows just its count.
  for (const ScanNoise &noise : summary.noise)
    text += Cp936<"；杂波 ">() + (noise.setting ? ScanSettingText(*noise.setting) + " " : "") +
            std::to_string(noise.count) + Cp936<" 次">();
  if (!summary.refused.empty())
    text +=
        Cp936<"；串口不接受的设置 ">() + std::to_string(summary.refused.size()) + Cp936<" 个">();
  return text;
}

std::string ScanRefusalText(const ScanSetting &asked, const SerialSettings &kept,
                            const std::string &why) {
  // `kept` is narrowed to baud rate and parity, the two values a ScanSetting is built from here.
  return Cp936<"串口不接受 ">() + ScanSettingText(asked) + " (" + why + Cp936<")，按 ">() +
         ScanSettingText({kept.baudRate, kept.parity}) + Cp936<" 继续扫描">();
}

} // namespace telvaro
