// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scripts/script_poller.h"

#include <QCoreApplication>

#include <filesystem>
#include <functional>
#include <string>

namespace telvaro {

// The poller's window on the command line: one line, polling never re-armed (the command line
// starts each pass itself), and each script's result handed on as a row.
class HeadlessPollWindow : public PollWindow {
public:
  // Told the file's path, its value or check message, the request frame and the answer.
  using ResultSink = std::function<void(const std::filesystem::path &path, const std::string &value,
                                        const std::string &frame, const std::string &answer)>;

  // `beforeExchange` is told just before each request goes out (the row's time).
  HeadlessPollWindow(Line &line, ResultSink sink, std::function<void()> beforeExchange)
      : line_(line), sink_(std::move(sink)), beforeExchange_(std::move(beforeExchange)) {}

  Line *lineForPolling() override {
    beforeExchange_();
    return &line_;
  }
  bool isPollingTicked() const override { return false; }
  void showResult(const std::filesystem::path &path, const std::string &value,
                  const std::string &frame, const std::string &answer) override {
    sink_(path, value, frame, answer);
  }
  void setScriptControlsEnabled(bool) override {}
  void serveEvents() override { QCoreApplication::processEvents(); }

private:
  Line &line_;
  ResultSink sink_;
  std::function<void()> beforeExchange_;
};

} // namespace telvaro
