// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "frame/answers.h"
#include "log/line_kind.h"
#include "log/log_view.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace telvaro {

class LogFile;

// How many lines the log view keeps when the settings name no other number.
inline constexpr size_t kDefaultMaxLogLines = 100000;

enum class LogDirection { Sent, Received, NoAnswer };

// The log switches, read from the window at every record.
struct LogOptions {
  bool showData = true;   // master switch: off means no line, no counting
  bool showTime = true;   // "|时间:..."
  bool showType = true;   // "|类型:..."
  bool showLength = true; // "|数据长度:N字节"
  bool showSent = true;   // write the lines of sent frames
  bool hexDisplay = true; // bytes as hex pairs, else as decimal numbers
};

// Bytes sent and received on each line since start; 64-bit so they do not wrap after 2 GB.
struct LineCounters {
  int64_t sent = 0;
  int64_t received = 0;
};

// Every frame put on a line, every answer and every wait that ended without one, as lines of text
// in the log view, with the byte counters of each line. Texts given to it are code page 936.
class TrafficLog {
public:
  using OptionsSource = std::function<LogOptions()>;
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  using CountersChanged = std::function<void(const std::array<LineCounters, kLineCount> &)>;

  // `twentyFourHour` is the locale's clock rule: false writes hours 01-12 without a marker.
  TrafficLog(LogView &view, OptionsSource options, bool twentyFourHour = true,
             Clock clock = std::chrono::system_clock::now);

  // Called after every change of the counters (to refresh the line status list).
  void onCountersChanged(CountersChanged callback) { countersChanged_ = std::move(callback); }

  // Called when the log file failed and was dropped (to show the switch off).
  void onFileFailed(std::function<void()> callback) { fileFailed_ = std::move(callback); }

  // `frame` is the hex text of the bytes on the wire. `request` is the frame the answer of a
  // Received record answers, when known: an answer that is not a plain good one then gets a note
  // below its line, saying what it means. ASCII frames are shown as their characters.
  void record(LogDirection direction, std::string_view frame, LineKind line,
              std::string_view request = {}, Framing framing = Framing::Rtu);
  // Appends the text and CR LF at the end of the view (and to the log file, when there is one),
  // drops the oldest lines past the ceiling, then moves the caret to the last line.
  void appendLine(std::string_view text);

  // The view shows at most this many lines, the empty last one included (and at least one line of
  // the log). Past it the oldest tenth goes at once, so that an append does not pay for a removal
  // each time; the log file keeps them all.
  void setMaxLines(size_t maxLines);
  // Every line appended from now on is also written to `file`; nullptr stops that. A write that
  // fails stops it too: the reason is appended to the view, once, and onFileFailed's callback runs.
  void writeTo(LogFile *file) { file_ = file; }
  bool writesFile() const { return file_ != nullptr; }
  // Empties the view; the counters stay.
  void clear();
  // Selects the next whole-word match of `keyword` after the selection (from the top when the
  // selection sits at the very end). False when there is none; the selection then stays.
  bool findNext(std::string_view keyword);

  const std::array<LineCounters, kLineCount> &counters() const { return counters_; }

private:
  std::string header(LineKind line, std::string_view frame, const LogOptions &options) const;
  // appendLine with a note below the line (code page 936; none when empty).
  void append(std::string_view text, std::string_view note);
  void writeToFile(std::string_view utf8);
  void keepUnderCeiling();

  LogView &view_;
  OptionsSource options_;
  bool twentyFourHour_;
  Clock clock_;
  CountersChanged countersChanged_;
  std::function<void()> fileFailed_;
  size_t maxLines_ = kDefaultMaxLogLines;
  LogFile *file_ = nullptr;
  std::array<LineCounters, kLineCount> counters_{};
};

// The text of the message shown when findNext finds nothing (code page 936).
std::string NotFoundMessage(std::string_view keyword);

// The record's data text: the frame's digits in pairs separated by blanks ("01 03 00"), or each
// pair as a decimal number ("1 3 0") when `hex` is false.
std::string FrameDataText(std::string_view frame, bool hex);

// How many bytes a frame text makes on the line: its characters taken in pairs, an odd last one
// counting as a byte of its own.
size_t FrameByteCount(std::string_view frame);

} // namespace telvaro
