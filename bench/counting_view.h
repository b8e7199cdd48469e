// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "log/log_view.h"

#include <optional>
#include <string_view>
#include <utility>

namespace telvaro {

// The log the window would fill, counted instead of shown: the benchmarks measure the work in
// front of the view, not the painting.
class CountingView : public LogView {
public:
  size_t bytes = 0;
  void appendText(std::string_view utf8) override { bytes += utf8.size(); }
  void moveCaretToLastLine() override {}
  void setText(std::string_view utf8) override { bytes = utf8.size(); }
  size_t textLength() const override { return bytes; }
  std::pair<size_t, size_t> selection() const override { return {bytes, bytes}; }
  void select(size_t, size_t) override {}
  std::optional<std::pair<size_t, size_t>> findWholeWord(std::string_view, size_t) const override {
    return std::nullopt;
  }
};

} // namespace telvaro
