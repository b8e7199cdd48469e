// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lines/bus_scan.h"

#include <string>

namespace telvaro {

// What the scan window shows, in code page 936.

// The serial page's names of the parities, "无", "奇", "偶"; mark and space as "标记", "空格".
std::string ParityText(SerialParity parity);
// "19200 偶".
std::string ScanSettingText(const ScanSetting &setting);
// The setting and station under way and the time left: "19200 偶  站号 17  剩余 12 秒"; on TCP
// "站号 17  剩余 3 秒".
std::string ScanProgressText(const ScanProgress &progress);
// The answer column: the frame as the log shows it, and for an exception its code and name.
std::string ScanAnswerText(Framing framing, const ScanFind &find);
// How a scan ended: what it found, the noise at each setting, settings the port refused.
std::string ScanSummaryText(const ScanSummary &summary);
// The one note about a setting the port refused.
std::string ScanRefusalText(const ScanSetting &asked, const SerialSettings &kept,
                            const std::string &why);

} // namespace telvaro
