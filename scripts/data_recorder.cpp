// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripts/data_recorder.h"

#include "scripts/poll_csv.h"

#include <fstream>

namespace telvaro {

namespace {

// Whether the file holds a header without the device column (a file missing or empty gets the
// full header when it is begun).
bool headerLacksDevice(const std::filesystem::path &file) {
  std::ifstream in(file, std::ios::binary);
  std::string header;
  if (!std::getline(in, header))
    return false;
  if (header.starts_with(kUtf8ByteOrderMark))
    header.erase(0, kUtf8ByteOrderMark.size());
  // Binary mode keeps the CR that getline leaves before the LF; with it the suffix test below
  // would miss a device column that is there.
  if (header.ends_with('\r'))
    header.pop_back();
  return !header.empty() && !header.ends_with(",device");
}

std::string fileHeader() {
  return std::string(kUtf8ByteOrderMark) +
         CsvLine(std::vector<std::string>(kPollResultColumns.begin(), kPollResultColumns.end()));
}

} // namespace

// file_ asks the lambda for the time: it gets the row's own time while record() has rowTime_ set,
// and clock_'s otherwise.
DataRecorder::DataRecorder(std::filesystem::path folder, int keepDays, LogFile::Clock clock)
    : clock_(std::move(clock)),
      file_(
          std::move(folder), keepDays, [this] { return rowTime_ ? *rowTime_ : clock_(); },
          kDataFileNaming, fileHeader()) {}

bool DataRecorder::record(const PollResult &result) {
  const std::chrono::year_month_day day = LocalDay(result.time);
  // The header is read again only when a row's day differs from the previous row's, so rows of one
  // day cost one look.
  if (columnsDay_ != day) {
    columnsDay_ = day;
    deviceColumn_ = !headerLacksDevice(file_.folder() / LogFileName(day, kDataFileNaming));
  }
  std::vector<std::string> fields = PollResultFields(result);
  // The device is the last of the seven fields, so dropping it leaves the other six under their
  // columns.
  if (!deviceColumn_)
    fields.pop_back();
  rowTime_ = result.time;
  const bool written = file_.append(CsvLine(fields));
  rowTime_.reset();
  return written;
}

} // namespace telvaro
