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

  // `stopRequested` is asked before each exchange: once it holds, the rest of the pass sends
  // nothing and shows nothing, so that a pass ends after the exchange under way.
  HeadlessPollWindow(Line &line, ResultSink sink, std::function<bool()> stopRequested,
                     std::function<void()> beforeExchange)
      : line_(line), sink_(std::move(sink)), stopRequested_(std::move(stopRequested)),
        beforeExchange_(std::move(beforeExchange)) {}

  Line *lineForPolling() override {
    asked_ = true;
    if (stopRequested_()) {
      skipped_ = true;
      return nullptr;
    }
    beforeExchange_();
    return &line_;
  }
  bool isPollingTicked() const override { return false; }
  void showResult(const std::filesystem::path &path, const std::string &value,
                  const std::string &frame, const std::string &answer) override {
    // A script that built no request asks for no line; after a stop it is left out as well.
    const bool shown = asked_ ? !skipped_ : !stopRequested_();
    asked_ = false;
    skipped_ = false;
    if (shown)
      sink_(path, value, frame, answer);
  }
  void setScriptControlsEnabled(bool) override {}
  void serveEvents() override { QCoreApplication::processEvents(); }

private:
  Line &line_;
  ResultSink sink_;
  std::function<bool()> stopRequested_;
  std::function<void()> beforeExchange_;
  bool asked_ = false;
  bool skipped_ = false;
};

} // namespace telvaro
