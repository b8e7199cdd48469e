// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/log_file.h"

#include <cerrno>
#include <charconv>
#include <ctime>
#include <system_error>

namespace telvaro {

namespace {

// Digits of a fixed width at `at`, or -1 when any of them is not a digit.
int fixedNumber(std::string_view text, size_t at, size_t width) {
  int value = 0;
  const char *first = text.data() + at;
  const auto [end, error] = std::from_chars(first, first + width, value);
  return error == std::errc() && end == first + width ? value : -1;
}

// The day in a file name of this naming; not ok() for any other name.
std::chrono::year_month_day dayOfFileName(std::string_view name, DayFileNaming naming) {
  using namespace std::chrono;
  const size_t at = naming.prefix.size();
  if (name.size() != at + 10 + naming.suffix.size() || !name.starts_with(naming.prefix) ||
      !name.ends_with(naming.suffix) || name[at + 4] != '-' || name[at + 7] != '-')
    return {};
  const int y = fixedNumber(name, at, 4);
  const int m = fixedNumber(name, at + 5, 2);
  const int d = fixedNumber(name, at + 8, 2);
  if (y < 0 || m < 0 || d < 0)
    return {};
  return year_month_day{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
}

} // namespace

std::chrono::year_month_day LocalDay(std::chrono::system_clock::time_point moment) {
  using namespace std::chrono;
  const std::time_t seconds = system_clock::to_time_t(moment);
  std::tm local{};
  localtime_r(&seconds, &local);
  return year_month_day{year{local.tm_year + 1900}, month{static_cast<unsigned>(local.tm_mon + 1)},
                        day{static_cast<unsigned>(local.tm_mday)}};
}

std::string LogFileName(std::chrono::year_month_day day, DayFileNaming naming) {
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02u-%02u", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
  return std::string(naming.prefix) + date + std::string(naming.suffix);
}

LogFile::LogFile(std::filesystem::path folder, int keepDays, Clock clock, DayFileNaming naming,
                 std::string header)
    : folder_(std::move(folder)), keepDays_(keepDays), clock_(std::move(clock)), naming_(naming),
      header_(std::move(header)) {}

LogFile::~LogFile() { close(); }

void LogFile::close() {
  if (file_)
    std::fclose(file_);
  file_ = nullptr;
}

bool LogFile::fail(const std::filesystem::path &path, int errorNumber) {
  error_ = path.string() + ": " + std::generic_category().message(errorNumber);
  close();
  return false;
}

bool LogFile::openFileOf(std::chrono::year_month_day day) {
  close();
  std::error_code created;
  std::filesystem::create_directories(folder_, created);
  if (created)
    return fail(folder_, created.value());
  const std::filesystem::path path = folder_ / LogFileName(day, naming_);
  // "e": the file is not inherited by the processes the program starts.
  file_ = std::fopen(path.c_str(), "abe");
  if (!file_)
    return fail(path, errno);
  fileDay_ = day;
  // Appending mode writes at the end whatever the position, so the end is asked for explicitly.
  if (!header_.empty() && std::fseek(file_, 0, SEEK_END) == 0 && std::ftell(file_) == 0 &&
      std::fwrite(header_.data(), 1, header_.size(), file_) != header_.size())
    return fail(path, errno);
  return true;
}

bool LogFile::append(std::string_view bytes) {
  const std::chrono::year_month_day today = LocalDay(clock_());
  if (!file_ || today != fileDay_) {
    const bool newDay = today != fileDay_;
    if (!openFileOf(today))
      return false;
    if (newDay)
      removeExpired();
  }
  // Flushed at once: the line is then the system's to keep, whatever becomes of the program.
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() || std::fflush(file_) != 0)
    return fail(folder_ / LogFileName(fileDay_, naming_), errno);
  return true;
}

void LogFile::removeExpired() {
  using namespace std::chrono;
  const sys_days today{LocalDay(clock_())};
  // Stepped with error codes: a folder that vanishes or cannot be read ends the sweep, it does not
  // throw.
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder_, error), end; !error && entry != end;
       entry.increment(error)) {
    const year_month_day day = dayOfFileName(entry->path().filename().string(), naming_);
    if (!day.ok() || (today - sys_days{day}).count() <= keepDays_)
      continue;
    std::error_code removed;
    std::filesystem::remove(entry->path(), removed);
  }
}

} // namespace telvaro
