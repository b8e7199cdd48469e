// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/send_path.h"

#include "frame/numbers.h"

namespace telvaro {

SendPath::SendPath(SendWindow &window, std::array<Line *, kLineCount> lines)
    : window_(window), lines_(lines) {
  Timer_RepeatSend.setTimerType(Qt::PreciseTimer);
  QObject::connect(&Timer_RepeatSend, &QTimer::timeout, &Timer_RepeatSend,
                   [this] { onRepeatTick(); });
}

void SendPath::sendCommand() {
  const std::string command = window_.commandText();
  const auto index = static_cast<size_t>(window_.selectedLine());
  Line *line = index < lines_.size() ? lines_[index] : nullptr;
  window_.setCrcText(CheckText(line ? line->framing() : Framing::Rtu, command));
  if (!line)
    return;
  ++sendsRunning_;
  line->exchange(command);
  --sendsRunning_;
}

// A tick that falls due while a send waits for its answer is let pass. Were it to start a send
// inside the waiting one, a line that does not answer and a period shorter than the timeout would
// nest sends ever deeper (a new level every period, none of them able to return first) until the
// stack runs out; and each nested send ends the wait of the one it interrupted without an answer.
// The next tick after the wait sends again. A click on Send during a wait still nests.
void SendPath::onRepeatTick() {
  if (sendsRunning_ > 0)
    return;
  sendCommand();
}

void SendPath::onRepeatSendClicked(bool checked) {
  if (!checked) {
    window_.setScriptPollingEnabled(true);
    Timer_RepeatSend.stop();
    return;
  }
  const int32_t period = ReadInteger(window_.repeatIntervalText());
  window_.setScriptPollingEnabled(false);
  if (period <= 0) {
    Timer_RepeatSend.stop();
    return;
  }
  Timer_RepeatSend.start(period);
}

} // namespace telvaro
