// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/traffic_log.h"

#include "frame/answers.h"
#include "frame/codepage.h"
#include "frame/hex_text.h"
#include "log/log_file.h"

#include <algorithm>
#include <ctime>

namespace telvaro {

namespace {

const std::string &typeField(LineKind line) {
  switch (line) {
  case LineKind::Serial:
    return Cp936<"|类型:串口">();
  case LineKind::TcpServer:
    return Cp936<"|类型:TCP服务器">();
  case LineKind::TcpClient:
    break;
  }
  return Cp936<"|类型:TCP客户端">();
}

std::string timeField(std::chrono::system_clock::time_point now, bool twentyFourHour) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, twentyFourHour ? "%Y-%m-%d %H:%M:%S" : "%Y-%m-%d %I:%M:%S",
                &local);
  return Cp936<"|时间:">() + text;
}

void trimBlanks(std::string &text) {
  text.erase(0, text.find_first_not_of(' '));
  text.erase(text.find_last_not_of(' ') + 1);
}

// A group of the hex display read as a number: its first sixteen hex digits, other characters
// skipped.
uint64_t groupValue(std::string_view group) {
  uint64_t value = 0;
  int digits = 0;
  for (char c : group) {
    const int digit = HexDigitValue(c);
    if (digit < 0)
      continue;
    if (digits++ == 16)
      break;
    value = value * 16 + static_cast<uint64_t>(digit);
  }
  return value;
}

std::string toDecimalGroups(std::string_view hexText) {
  std::string out;
  size_t start = 0;
  while (start <= hexText.size()) {
    size_t end = hexText.find(' ', start);
    if (end == std::string_view::npos)
      end = hexText.size();
    out += std::to_string(groupValue(hexText.substr(start, end - start)));
    out += ' ';
    start = end + 1;
  }
  trimBlanks(out);
  return out;
}

// No MODBUS RTU frame is longer than 256 bytes. A longer answer (a flood, another protocol on the
// line) is shown by its first bytes and "...": the view needs seconds to lay out a line of hundreds
// of kilobytes, and the window would stand still meanwhile. The length field and the counters
// still count every byte.
constexpr size_t kMaxShownBytes = 1024;

// ASCII frames are shown as the characters they are made of, whatever the display switch says.
std::string shownData(std::string_view frame, bool hex, Framing framing) {
  const bool cut = FrameByteCount(frame) > kMaxShownBytes;
  const std::string_view shown = cut ? frame.substr(0, 2 * kMaxShownBytes) : frame;
  const std::string text =
      framing == Framing::Ascii ? ShownFrame(framing, shown) : FrameDataText(shown, hex);
  return cut ? text + " ..." : text;
}

} // namespace

size_t FrameByteCount(std::string_view frame) { return (frame.size() + 1) / 2; }

std::string FrameDataText(std::string_view frame, bool hex) {
  std::string text;
  const std::vector<std::string> chars = SplitChars(frame);
  for (size_t i = 0; i < chars.size(); ++i) {
    if (i % 2 == 0)
      text += ' ';
    text += chars[i];
  }
  trimBlanks(text);
  return hex ? text : toDecimalGroups(text);
}

std::string NotFoundMessage(std::string_view keyword) {
  return Cp936<"没有找到与“">() + std::string(keyword) + Cp936<"”匹配的文本">();
}

TrafficLog::TrafficLog(LogView &view, OptionsSource options, bool twentyFourHour, Clock clock)
    : view_(view), options_(std::move(options)), twentyFourHour_(twentyFourHour),
      clock_(std::move(clock)) {}

std::string TrafficLog::header(LineKind line, std::string_view frame,
                               const LogOptions &options) const {
  std::string text;
  if (options.showTime)
    text += timeField(clock_(), twentyFourHour_);
  if (options.showType)
    text += typeField(line);
  if (options.showLength)
    text += Cp936<"|数据长度:">() + std::to_string(FrameByteCount(frame)) + Cp936<"字节">();
  return text;
}

void TrafficLog::record(LogDirection direction, std::string_view frame, LineKind line,
                        std::string_view request, Framing framing) {
  const LogOptions options = options_();
  if (!options.showData)
    return;
  LineCounters &counters = counters_[static_cast<size_t>(line)];
  const auto bytes = static_cast<int64_t>(FrameByteCount(frame));
  switch (direction) {
  case LogDirection::Sent:
    if (options.showSent)
      appendLine(">>>" + shownData(frame, options.hexDisplay, framing) +
                 header(line, frame, options));
    counters.sent += bytes;
    break;
  case LogDirection::Received:
    append("<<<" + shownData(frame, options.hexDisplay, framing) + header(line, frame, options),
           ExplainAnswer(framing, request, frame));
    counters.received += bytes;
    break;
  case LogDirection::NoAnswer:
    appendLine(Cp936<"<<<无应答">() + header(line, frame, options));
    break;
  }
  if (countersChanged_)
    countersChanged_(counters_);
}

void TrafficLog::appendLine(std::string_view text) { append(text, {}); }

void TrafficLog::append(std::string_view text, std::string_view note) {
  const std::string utf8 = Cp936ToUtf8(std::string(text) + "\r\n");
  view_.appendText(utf8);
  if (!note.empty())
    view_.annotateLastLine(Cp936ToUtf8(note));
  writeToFile(utf8);
  keepUnderCeiling();
  view_.moveCaretToLastLine();
}

void TrafficLog::writeToFile(std::string_view utf8) {
  if (!file_ || file_->append(utf8))
    return;
  // Dropped before the reason is appended, so that the reason is not written to it again and the
  // operator is told once.
  const std::string reason = file_->error();
  file_ = nullptr;
  appendLine(Cp936<"无法写入日志文件: ">() + Utf8ToCp936(reason));
  if (fileFailed_)
    fileFailed_();
}

void TrafficLog::setMaxLines(size_t maxLines) {
  maxLines_ = std::max<size_t>(1, maxLines);
  keepUnderCeiling();
}

void TrafficLog::keepUnderCeiling() {
  // The view shows one line more than it has lines ended by a line break: the empty one after the
  // last, where the caret waits. Counting it keeps the view within the ceiling whichever way its
  // lines are counted; one line of the log always stays.
  const size_t ended = view_.lineCount();
  const size_t allowed = std::max<size_t>(1, maxLines_ - 1);
  if (ended > allowed)
    view_.removeFirstLines(ended - allowed + maxLines_ / 10);
}

void TrafficLog::clear() { view_.setText({}); }

bool TrafficLog::findNext(std::string_view keyword) {
  const auto [selectionStart, selectionEnd] = view_.selection();
  const size_t length = view_.textLength();
  const bool atEnd = selectionStart == length && selectionEnd == length;
  const auto match = view_.findWholeWord(Cp936ToUtf8(keyword), atEnd ? 0 : selectionEnd);
  if (!match || (match->first == 0 && match->second == 0))
    return false;
  view_.select(match->first, match->second);
  return true;
}

} // namespace telvaro
