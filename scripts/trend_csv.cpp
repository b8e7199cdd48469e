// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripts/trend_csv.h"

#include "frame/codepage.h"
#include "log/timestamp.h"
#include "scripts/poll_csv.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace telvaro {

std::string NumberText(double value) {
  // to_chars ignores the locale, unlike the stream and printf forms.
  char text[32];
  // The shortest form of a double takes at most 24 characters, as in -1.7976931348623157e+308, so
  // the buffer is large enough.
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : std::string();
}

std::string TrendCsv(const TrendHistory &history, const std::vector<size_t> &shownSeries,
                     TimeRange range) {
  struct Row {
    int64_t timeMs;
    size_t series;
    // Points into the history, which must not be added to while the rows are in use.
    const TrendSample *sample;
  };
  std::vector<Row> rows;
  for (size_t index : shownSeries) {
    // An index with no series behind it is skipped, so it adds no rows and does not fail.
    if (index >= history.series().size())
      continue;
    const TrendSeries &samples = history.series()[index].samples;
    // The range includes its end and times are whole milliseconds, so the first sample at or after
    // endMs + 1 is one past the last to write.
    const size_t end = samples.firstAtOrAfter(range.endMs + 1);
    for (size_t i = samples.firstAtOrAfter(range.startMs); i < end; ++i)
      rows.push_back({samples[i].timeMs, index, &samples[i]});
  }
  // Stable: rows of the same moment keep the order of the series.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Row &a, const Row &b) { return a.timeMs < b.timeMs; });

  std::string csv(kUtf8ByteOrderMark);
  csv += CsvLine({"time", "script", "value"});
  for (const Row &row : rows) {
    // NaN marks a gap, and only then does the sample carry a reason. Reasons are kept in code page
    // 936 and must be converted, as the file is UTF-8.
    const std::string value = std::isnan(row.sample->value)
                                  ? Cp936ToUtf8(history.reason(row.sample->reason()))
                                  : NumberText(row.sample->value);
    csv += CsvLine(
        {IsoTimestamp(std::chrono::system_clock::time_point(std::chrono::milliseconds(row.timeMs))),
         history.series()[row.series].name, value});
  }
  return csv;
}

} // namespace telvaro
