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
};

} // namespace telvaro
