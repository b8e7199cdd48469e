// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "log/log_view.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

namespace telvaro {

// A log view that keeps its text in memory, for tests of everything that writes into the log.
class MemoryLogView : public LogView {
public:
  // The whole content as UTF-8 bytes. Selection offsets and search positions index into it.
  std::string text;
  std::pair<size_t, size_t> selected{0, 0};
  // Counts calls, so a test can check that the caret is moved once per appended line.
  int caretMoves = 0;
  // Notes by line number, as the view would show them below those lines.
  std::map<size_t, std::string> notes;
  int removals = 0;

  void appendText(std::string_view utf8) override { text += utf8; }
  // Puts the caret just after the last line break. With "abc\r\n" the break is at 4 and the caret
  // lands at 5, the text's length, which is the position findNext takes as the end.
  void moveCaretToLastLine() override {
    ++caretMoves;
    const size_t lastLine = text.empty() ? 0 : text.rfind('\n', text.size() - 1);
    const size_t caret = lastLine == std::string::npos ? 0 : lastLine + 1;
    selected = {caret, caret};
  }
  void setText(std::string_view utf8) override {
    text = utf8;
    selected = {0, 0};
    // Notes are keyed by line number and would otherwise hang on lines of the new text.
    notes.clear();
  }
  size_t textLength() const override { return text.size(); }
  std::pair<size_t, size_t> selection() const override { return selected; }
  void select(size_t start, size_t end) override { selected = {start, end}; }

  std::optional<std::pair<size_t, size_t>> findWholeWord(std::string_view keyword,
                                                         size_t from) const override {
    // matchesAt compares nothing for an empty keyword and would report a match.
    if (keyword.empty())
      return std::nullopt;
    // The bound keeps matchesAt inside the text; a start past the end gives no match.
    for (size_t at = from; at + keyword.size() <= text.size(); ++at) {
      if (matchesAt(keyword, at) && !isWordChar(at, -1) && !isWordChar(at + keyword.size(), 0))
        return std::pair{at, at + keyword.size()};
    }
    return std::nullopt;
  }

  size_t lineCount() const override {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  }
  void removeFirstLines(size_t count) override {
    ++removals;
    size_t end = 0;
    // Without a further line break find gives npos, and the minimum then ends the cut at the
    // text's end.
    for (size_t line = 0; line < count && end < text.size(); ++line)
      end = std::min(text.find('\n', end), text.size() - 1) + 1;
    text.erase(0, end);
    // Offsets inside the removed text fall to 0, the others move down by its length.
    auto shift = [end](size_t at) { return at < end ? 0 : at - end; };
    selected = {shift(selected.first), shift(selected.second)};
    std::map<size_t, std::string> kept;
    for (auto &[line, note] : notes)
      if (line >= count)
        kept.emplace(line - count, std::move(note));
    notes = std::move(kept);
  }
  void annotateLastLine(std::string_view utf8) override {
    if (lineCount() > 0)
      notes[lineCount() - 1] = utf8;
  }

private:
  bool matchesAt(std::string_view keyword, size_t at) const {
    for (size_t i = 0; i < keyword.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(text[at + i])) !=
          std::tolower(static_cast<unsigned char>(keyword[i])))
        return false;
    return true;
  }
  // Whether the character at `at + offset` exists and belongs to a word.
  bool isWordChar(size_t at, int offset) const {
    if (offset < 0 && at == 0)
      return false;
    // The cast of -1 wraps, and adding it to `at` wraps back to at - 1.
    const size_t index = at + static_cast<size_t>(static_cast<long>(offset));
    if (index >= text.size())
      return false;
    const auto c = static_cast<unsigned char>(text[index]);
    // Bytes from 0x80 up belong to multi-byte UTF-8 characters, so a keyword touching Chinese text
    // is not a whole word.
    return std::isalnum(c) || c == '_' || c >= 0x80;
  }
};

} // namespace telvaro
