// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "log/log_view.h"

class QsciScintilla;

namespace telvaro {

// The traffic log's view on the Scintilla editor: white text on dark blue, read-only for the user,
// positions in bytes of its UTF-8 text. Notes below lines are annotations in a dimmer style.
class ScintillaLogView : public LogView {
public:
  explicit ScintillaLogView(QsciScintilla &editor);

  void appendText(std::string_view utf8) override;
  void moveCaretToLastLine() override;
  void setText(std::string_view utf8) override;
  size_t textLength() const override;
  std::pair<size_t, size_t> selection() const override;
  void select(size_t start, size_t end) override;
  std::optional<std::pair<size_t, size_t>> findWholeWord(std::string_view keyword,
                                                         size_t from) const override;
  size_t lineCount() const override;
  void removeFirstLines(size_t count) override;
  void annotateLastLine(std::string_view utf8) override;

private:
  QsciScintilla &editor_;
};

} // namespace telvaro
