// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace telvaro {

inline constexpr int kDefaultLogKeepDays = 30;

// How the files of one kind are named: prefix, the day as YYYY-MM-DD, suffix.
struct DayFileNaming {
  std::string_view prefix = "telvaro-";
  std::string_view suffix = ".log";
};

// The traffic log kept on disk for runs of days: one file per local day, "telvaro-YYYY-MM-DD.log"
// in its folder. Every line is handed to the system as it comes, so a crash of the program loses at
// most the line being written. Files of days long gone are removed, so the folder cannot fill the
// disk unnoticed.
class LogFile {
public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // `keepDays`: a file is removed once its day lies more than this many days before today.
  // `header`: the bytes that open every file the log starts (not one it appends to).
  LogFile(std::filesystem::path folder, int keepDays, Clock clock = std::chrono::system_clock::now,
          DayFileNaming naming = {}, std::string header = {});
  ~LogFile();
  LogFile(const LogFile &) = delete;
  LogFile &operator=(const LogFile &) = delete;

  // Appends the bytes to the file of the current day. On the first line of a new day that file is
  // started and the expired files are removed. False when the bytes could not be written; error()
  // then says why, and the next append tries the file afresh.
  bool append(std::string_view bytes);
  // Removes the files of this folder's naming whose day is expired; other files stay.
  void removeExpired();

  const std::filesystem::path &folder() const { return folder_; }
  // The path and the reason of the last failure, UTF-8.
  const std::string &error() const { return error_; }

private:
  bool openFileOf(std::chrono::year_month_day day);
  void close();
  bool fail(const std::filesystem::path &path, int errorNumber);

  std::filesystem::path folder_;
  int keepDays_;
  Clock clock_;
  DayFileNaming naming_;
  std::string header_;
  std::FILE *file_ = nullptr;
  std::chrono::year_month_day fileDay_{};
  std::string error_;
};

// The local calendar day of a moment.
std::chrono::year_month_day LocalDay(std::chrono::system_clock::time_point moment);

// The name of the file of a day: "telvaro-2024-03-01.log" with the default naming.
std::string LogFileName(std::chrono::year_month_day day, DayFileNaming naming = {});

} // namespace telvaro
