// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scripts/poll_result.h"
#include "scripts/script_store.h"

#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace telvaro {

class Line;
class TcpServerLine;

// What the poller needs of the main window.
class PollWindow {
public:
  virtual ~PollWindow() = default;
  // The line whose radio button is on; none when no button is on.
  virtual Line *lineForPolling() = 0;
  // The line dialling devices reach, for the scripts that name their device; none when there is
  // no such line.
  virtual TcpServerLine *serverLine() { return nullptr; }
  virtual bool isPollingTicked() const = 0;
  // Writes a script's value, request frame and answer into the row of that path, if there is one.
  virtual void showResult(const std::filesystem::path &path, const std::string &value,
                          const std::string &frame, const std::string &answer) = 0;
  // The three script buttons and the repeat-send check box.
  virtual void setScriptControlsEnabled(bool enabled) = 0;
  // Serves pending window events (between the files of a listing).
  virtual void serveEvents() = 0;
};

// Asks every device described by a script file for its value, one script after the other, a
// pass every second while polling is on.
class ScriptPoller {
public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // `clock` dates each result.
  ScriptPoller(const ScriptStore &store, PollWindow &window,
               Clock clock = std::chrono::system_clock::now);
  ScriptPoller(const ScriptPoller &) = delete;
  ScriptPoller &operator=(const ScriptPoller &) = delete;

  // Told every script's result as it comes, after the window has shown it: the chart and the
  // recorder keep what the list only shows until the next pass.
  void onResult(std::function<void(const PollResult &)> hook) { resultHook_ = std::move(hook); }

  // The polling check box was clicked.
  void onScriptPollingClicked(bool ticked);
  // One pass over all script files (the timer's handler). The timer stays stopped during the pass
  // and is re-armed for one second at its end, if polling is still on.
  void runPass();
  // For good (the window is closing): the pass under way ends after the exchange it waits on,
  // and no pass follows.
  void halt();

  // The answer of the script polled last; never cleared, only overwritten.
  const std::string &lastAnswer() const { return lastAnswer_; }

  QTimer Timer_ScriptPoll;

private:
  void pollScript(const std::filesystem::path &path);
  void pollDevice(const ScriptRecord &script, const std::string &station,
                  const std::string &request);
  void publish(PollResult result);

  const ScriptStore &store_;
  PollWindow &window_;
  Clock clock_;
  std::function<void(const PollResult &)> resultHook_;
  std::string lastAnswer_;
  bool halted_ = false;
};

} // namespace telvaro
