// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "log/log_file.h"
#include "scripts/poll_result.h"

#include <filesystem>
#include <optional>
#include <string>

namespace telvaro {

inline constexpr DayFileNaming kDataFileNaming = {"telvaro-data-", ".csv"};

// Every poll result as a row of "data/telvaro-data-YYYY-MM-DD.csv": one file a day, each opened
// by a byte order mark and the column names, and files older than the log's days removed like
// log files. The day of a row is that of its own time, so a request sent just before midnight
// lands in the file of the day it was sent, whenever its answer came.
//
// Rows end with the device that answered (empty off the server line). A file of the day begun by
// an earlier version has no such column in its header: its rows go on without it, so that no
// reader meets a row longer than the header, and the next day's file has the column.
class DataRecorder {
public:
  // `clock` dates the sweep of old files; each row is dated by its result.
  DataRecorder(std::filesystem::path folder, int keepDays,
               LogFile::Clock clock = std::chrono::system_clock::now);

  // Appends the result to the file of its day. False when it could not be written;
  // error() then says why.
  bool record(const PollResult &result);
  void removeExpired() { file_.removeExpired(); }
  // The path and the reason of the last failure, UTF-8.
  const std::string &error() const { return file_.error(); }

private:
  LogFile::Clock clock_;
  std::optional<std::chrono::system_clock::time_point> rowTime_;
  // The day whose file was last looked at, and whether its header has the device column.
  std::optional<std::chrono::year_month_day> columnsDay_;
  bool deviceColumn_ = true;
  LogFile file_;
};

} // namespace telvaro
