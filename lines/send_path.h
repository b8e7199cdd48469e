// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lines/exchange.h"

#include <QTimer>

#include <array>
#include <string>

namespace telvaro {

// What the send path reads from and writes to the main window.
class SendWindow {
public:
  virtual ~SendWindow() = default;
  virtual std::string commandText() const = 0;            // EditBox_Command
  virtual void setCrcText(const std::string &) = 0;       // EditBox_Crc
  virtual LineKind selectedLine() const = 0;              // the radio button that is on
  virtual std::string repeatIntervalText() const = 0;     // EditBox_RepeatInterval
  virtual void setScriptPollingEnabled(bool enabled) = 0; // CheckBox_ScriptPolling
};

// Sends the command box's text over the selected line in that line's framing, by button or on a
// timer.
class SendPath {
public:
  // `lines` holds one line per LineKind, in the order of the enum; a missing one sends nothing.
  SendPath(SendWindow &window, std::array<Line *, kLineCount> lines);
  SendPath(const SendPath &) = delete;
  SendPath &operator=(const SendPath &) = delete;

  // Button_Send and every tick of Timer_RepeatSend: writes the command's check (the line's
  // framing's: CRC, LRC or none) into the CRC box and exchanges the command on the selected line,
  // which wraps it, logs it and its answer.
  void sendCommand();
  // CheckBox_RepeatSend changed. Checked: the timer runs with the interval box's value in
  // milliseconds (0 or less leaves it stopped) and script polling is disabled. Unchecked: the
  // timer stops and script polling is enabled again.
  void onRepeatSendClicked(bool checked);

  // How many sends are running at this moment (more than one when a send was started while
  // another one waited for its answer).
  int sendsRunning() const { return sendsRunning_; }

  QTimer Timer_RepeatSend;

private:
  void onRepeatTick();

  SendWindow &window_;
  std::array<Line *, kLineCount> lines_;
  int sendsRunning_ = 0;
};

} // namespace telvaro
