// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/output_writer.h"

#include "frame/codepage.h"

#include <QString>

#include <charconv>

namespace telvaro {

namespace {

std::string textOf(const OutputValue &value) {
  if (const auto *text = std::get_if<std::string>(&value))
    return *text;
  if (const auto *number = std::get_if<int64_t>(&value))
    return std::to_string(*number);
  return std::get<bool>(value) ? "true" : "false";
}

// A number or a truth value as CSV and JSON write it; texts are handled by each format.
void appendScalar(std::string &line, const OutputValue &value) {
  if (const auto *number = std::get_if<int64_t>(&value)) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, *number).ptr;
    line.append(digits, end);
    return;
  }
  line += std::get<bool>(value) ? "true" : "false";
}

// A JSON string: quotes, backslashes and control characters escaped, other characters as they
// are (UTF-8). Bytes that are not UTF-8 become U+FFFD, so that every line stays valid JSON.
void appendJsonString(std::string &line, std::string_view text) {
  QByteArray repaired;
  if (!IsUtf8(text)) {
    repaired = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUtf8();
    text = std::string_view(repaired.data(), static_cast<size_t>(repaired.size()));
  }
  static constexpr char kHex[] = "0123456789abcdef";
  line += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
    case '"':
      line += "\\\"";
      continue;
    case '\\':
      line += "\\\\";
      continue;
    case '\n':
      line += "\\n";
      continue;
    case '\r':
      line += "\\r";
      continue;
    case '\t':
      line += "\\t";
      continue;
    default:
      break;
    }
    if (byte < 0x20 || byte == 0x7F) {
      line += "\\u00";
      line += kHex[byte >> 4];
      line += kHex[byte & 0xF];
      continue;
    }
    line += c;
  }
  line += '"';
}

// The code point starting at `at`, and how many bytes it takes; a stray byte counts as one.
std::pair<char32_t, size_t> codePointAt(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (length == 1 || at + length > text.size())
    return {lead, 1};
  char32_t point = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i)
    point = (point << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  return {point, length};
}

bool isWide(char32_t point) {
  return (point >= 0x1100 && point <= 0x115F) || (point >= 0x2E80 && point <= 0xA4CF) ||
         (point >= 0xAC00 && point <= 0xD7A3) || (point >= 0xF900 && point <= 0xFAFF) ||
         (point >= 0xFE30 && point <= 0xFE4F) || (point >= 0xFF00 && point <= 0xFF60) ||
         (point >= 0xFFE0 && point <= 0xFFE6) || (point >= 0x20000 && point <= 0x3FFFD);
}

class CsvWriter : public OutputWriter {
public:
  CsvWriter(const std::vector<std::string> &keys, std::ostream &out) : out_(out) {
    writeFields(std::vector<OutputValue>(keys.begin(), keys.end()));
  }
  void write(const OutputRow &row) override { writeFields(row); }

private:
  // The rows of the data recorder's files are made by the same function, so that one reader
  // takes both.
  void writeFields(const std::vector<OutputValue> &fields) {
    std::vector<std::string> texts;
    for (const OutputValue &field : fields)
      texts.push_back(textOf(field));
    out_ << CsvLine(texts) << std::flush;
  }

  std::ostream &out_;
};

// One object per row, written straight into a reused buffer: the keys are fixed for the run and
// their JSON text is made once.
class JsonLinesWriter : public OutputWriter {
public:
  JsonLinesWriter(const std::vector<std::string> &keys, std::ostream &out) : out_(out) {
    for (const std::string &key : keys) {
      std::string member = keyTexts_.empty() ? "{" : ",";
      appendJsonString(member, key);
      keyTexts_.push_back(member + ':');
    }
  }

  void write(const OutputRow &row) override {
    line_.clear();
    for (size_t i = 0; i < keyTexts_.size() && i < row.size(); ++i) {
      line_ += keyTexts_[i];
      if (const auto *text = std::get_if<std::string>(&row[i]))
        appendJsonString(line_, *text);
      else
        appendScalar(line_, row[i]);
    }
    line_ += keyTexts_.empty() ? "{}\n" : "}\n";
    out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
    out_.flush();
  }

private:
  std::vector<std::string> keyTexts_;
  std::ostream &out_;
  std::string line_;
};

// Columns as wide as the widest value seen so far in them, two blanks apart. Results come one at
// a time, so a column that meets a wider value widens from that row on.
class TextWriter : public OutputWriter {
public:
  TextWriter(const std::vector<std::string> &keys, std::ostream &out) : out_(out) {
    for (const std::string &key : keys)
      widths_.push_back(std::max(DisplayWidth(key), typicalWidth(key)));
    writeFields(std::vector<std::string>(keys.begin(), keys.end()));
  }
  void write(const OutputRow &row) override {
    std::vector<std::string> texts;
    for (const OutputValue &value : row)
      texts.push_back(textOf(value));
    writeFields(texts);
  }

private:
  // Widths that fit the common values from the first row on: a time with milliseconds and
  // offset, the longest check message, a read request and its answer, the longest device event
  // and a registration ID as long as an IMEI.
  static size_t typicalWidth(std::string_view key) {
    if (key == "time")
      return 29;
    if (key == "value")
      return DisplayWidth("数据长度效验错误");
    if (key == "frame")
      return 16;
    if (key == "answer")
      return 18;
    if (key == "type" || key == "script")
      return 11;
    if (key == "event")
      return std::string_view("registered").size();
    if (key == "device")
      return 15;
    return 0;
  }

  void writeFields(const std::vector<std::string> &texts) {
    std::string line;
    for (size_t i = 0; i < texts.size(); ++i) {
      const size_t width = DisplayWidth(texts[i]);
      if (i < widths_.size())
        widths_[i] = std::max(widths_[i], width);
      line += texts[i];
      if (i + 1 < texts.size())
        line.append(widths_[i] - width + 2, ' ');
    }
    out_ << line << '\n' << std::flush;
  }

  std::ostream &out_;
  std::vector<size_t> widths_;
};

} // namespace

size_t DisplayWidth(std::string_view utf8) {
  size_t width = 0;
  for (size_t at = 0; at < utf8.size();) {
    const auto [point, length] = codePointAt(utf8, at);
    width += isWide(point) ? 2 : 1;
    at += length;
  }
  return width;
}

std::unique_ptr<OutputWriter> MakeOutputWriter(OutputFormat format, std::vector<std::string> keys,
                                               std::ostream &out) {
  switch (format) {
  case OutputFormat::Csv:
    return std::make_unique<CsvWriter>(keys, out);
  case OutputFormat::Jsonl:
    return std::make_unique<JsonLinesWriter>(keys, out);
  case OutputFormat::Text:
    break;
  }
  return std::make_unique<TextWriter>(keys, out);
}

} // namespace telvaro
