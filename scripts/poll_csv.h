// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scripts/poll_result.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace telvaro {

// The columns of a poll result, in the order the data recorder and `telvaro-cli poll` write
// them, so that one reader takes both. "device" comes last, so that readers that count columns
// from the front read files made before it the same way.
inline constexpr std::array<std::string_view, 7> kPollResultColumns = {
    "time", "script", "value", "frame", "answer", "ok", "device"};

// The byte order mark that makes spreadsheet programs read a CSV file as UTF-8.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// A field of a CSV row as RFC 4180 wants it: quoted, with its quotes doubled, when it holds a
// comma, a quote or a line break; as it is otherwise.
std::string CsvField(std::string_view text);

// One CSV row: the fields quoted where needed, "," between them, ended by CR LF.
std::string CsvLine(const std::vector<std::string> &fields);

// Whether a result holds a value: an answer came and it passed its checks.
bool PollResultOk(const PollResult &result);

// A result's fields in the order of kPollResultColumns, as UTF-8 texts: the time in ISO 8601
// local time, the script's name, the value, the frames, "true" or "false", and the device.
std::vector<std::string> PollResultFields(const PollResult &result);

} // namespace telvaro
