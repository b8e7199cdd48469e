// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "log/log_view.h"

#include <ostream>

namespace telvaro {

// The traffic log written to a stream (a file or the error output) instead of a view: each record
// goes out as the log appends it, and nothing can be selected, searched or taken back.
class StreamLogView : public LogView {
public:
  explicit StreamLogView(std::ostream &out) : out_(out) {}

  void appendText(std::string_view utf8) override {
    out_ << utf8;
    written_ += utf8.size();
  }
  // The log moves the caret after every line it appends: the line is complete, so it is flushed
  // for whoever follows the file.
  void moveCaretToLastLine() override { out_.flush(); }
  // Nothing written can be replaced; clearing the log does not happen on the command line.
  void setText(std::string_view) override {}
  size_t textLength() const override { return written_; }
  std::pair<size_t, size_t> selection() const override { return {written_, written_}; }
  void select(size_t, size_t) override {}
  std::optional<std::pair<size_t, size_t>> findWholeWord(std::string_view, size_t) const override {
    return std::nullopt;
  }

private:
  std::ostream &out_;
  size_t written_ = 0;
};

} // namespace telvaro
