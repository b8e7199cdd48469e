// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

namespace telvaro {

// Units of pauseServingMessages, numbered as the callers pass them.
enum class PauseUnit {
  Milliseconds = 0,
  Microseconds = 1,
  Seconds = 2,
  Minutes = 3,
  Hours = 4,
  Days = 5,
};

// Lets its owner end a running pause before its time: a line wakes its exchange's wait the moment
// the answer is complete.
class PauseWake {
public:
  PauseWake() = default;
  PauseWake(const PauseWake &) = delete;
  PauseWake &operator=(const PauseWake &) = delete;

  // Ends every pause that is waiting on this object; no effect when none is.
  void wake();

private:
  friend class PauseRegistration;
  // The flags of the pauses waiting on this object.
  std::vector<bool *> waiters_;
};

// Waits `amount` units while the event loop keeps running (input, timers, socket and port
// notifications are served during the wait). A nested event loop ended by a precise single-shot
// timer; pauses longer than a timer can hold are waited in several parts. An amount of 0 or less
// serves the pending events once and returns. With `wake`, the pause also ends when
// wake->wake() is called.
void pauseServingMessages(int64_t amount, PauseUnit unit, PauseWake *wake = nullptr);

} // namespace telvaro
