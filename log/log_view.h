// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace telvaro {

// What the traffic log needs of the text view that shows it. Texts are UTF-8; offsets are byte
// offsets into the view's UTF-8 text.
class LogView {
public:
  virtual ~LogView() = default;

  virtual void appendText(std::string_view utf8) = 0;
  virtual void moveCaretToLastLine() = 0;
  virtual void setText(std::string_view utf8) = 0;
  virtual size_t textLength() const = 0;
  // Start and end of the selection (both at the caret when nothing is selected).
  virtual std::pair<size_t, size_t> selection() const = 0;
  virtual void select(size_t start, size_t end) = 0;
  // The next whole-word, case-insensitive match of `keyword` at or after `from`.
  virtual std::optional<std::pair<size_t, size_t>> findWholeWord(std::string_view keyword,
                                                                 size_t from) const = 0;

  // Views that keep only the newest lines, and show notes beside them, override these; a view that
  // passes its lines on (a stream) keeps none and shows no notes.
  // The number of lines ended by a line break.
  virtual size_t lineCount() const { return 0; }
  // Removes the oldest `count` lines; the text the user has selected or scrolled to stays put.
  virtual void removeFirstLines(size_t /*count*/) {}
  // Shows a note below the last line ended by a line break; the note is not part of the text, so
  // search, copy and save leave it out.
  virtual void annotateLastLine(std::string_view /*utf8*/) {}
};

} // namespace telvaro
