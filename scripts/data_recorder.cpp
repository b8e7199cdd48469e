// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripts/data_recorder.h"

#include "scripts/poll_csv.h"

namespace telvaro {

namespace {

std::string fileHeader() {
  return std::string(kUtf8ByteOrderMark) +
         CsvLine(std::vector<std::string>(kPollResultColumns.begin(), kPollResultColumns.end()));
}

} // namespace

DataRecorder::DataRecorder(std::filesystem::path folder, int keepDays, LogFile::Clock clock)
    : clock_(std::move(clock)),
      file_(
          std::move(folder), keepDays, [this] { return rowTime_ ? *rowTime_ : clock_(); },
          kDataFileNaming, fileHeader()) {}

bool DataRecorder::record(const PollResult &result) {
  rowTime_ = result.time;
  const bool written = file_.append(CsvLine(PollResultFields(result)));
  rowTime_.reset();
  return written;
}

} // namespace telvaro
