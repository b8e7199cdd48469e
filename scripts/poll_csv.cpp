// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripts/poll_csv.h"

#include "frame/answers.h"
#include "frame/codepage.h"
#include "log/timestamp.h"
#include "scripts/script_poller.h"

namespace telvaro {

// Turns a poll result into UTF-8 fields and joins fields into a CSV row, quoting a field only
// where a reader would otherwise split it: 5" becomes "5""", while 12.5 stays bare.
std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos)
    return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"')
      quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string CsvLine(const std::vector<std::string> &fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0)
      line += ',';
    line += CsvField(fields[i]);
  }
  return line + "\r\n";
}

bool PollResultOk(const PollResult &result) {
  return !result.answer.empty() && !IsCheckMessage(result.value);
}

// The order must match kPollResultColumns, with the device last because DataRecorder pops it for
// older headers. The check in PollResultOk sees the value before its conversion from code page
// 936.
std::vector<std::string> PollResultFields(const PollResult &result) {
  return {IsoTimestamp(result.time),
          ScriptNameOf(result),
          Cp936ToUtf8(result.value),
          result.frame,
          result.answer,
          PollResultOk(result) ? "true" : "false",
          Cp936ToUtf8(result.device)};
}

} // namespace telvaro
