// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/pause.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <climits>

namespace telvaro {

// Ties one running pause to a PauseWake for as long as the pause lasts.
class PauseRegistration {
public:
  PauseRegistration(PauseWake *wake, bool *woken) : wake_(wake), woken_(woken) {
    if (wake_)
      wake_->waiters_.push_back(woken);
  }
  ~PauseRegistration() {
    if (!wake_)
      return;
    auto &waiters = wake_->waiters_;
    waiters.erase(std::remove_if(waiters.begin(), waiters.end(),
                                 [this](bool *waiter) { return waiter == woken_; }),
                  waiters.end());
  }
  PauseRegistration(const PauseRegistration &) = delete;
  PauseRegistration &operator=(const PauseRegistration &) = delete;

private:
  PauseWake *wake_;
  bool *woken_;
};

void PauseWake::wake() {
  for (bool *woken : waiters_)
    *woken = true;
}

namespace {

constexpr int64_t kNanosecondsPerUnit[] = {
    1'000'000,                // milliseconds
    1'000,                    // microseconds
    1'000'000'000,            // seconds
    60LL * 1'000'000'000,     // minutes
    3'600LL * 1'000'000'000,  // hours
    86'400LL * 1'000'000'000, // days
};

// The pause in nanoseconds, held at the largest value rather than wrapping (about 292 years).
int64_t pauseNanoseconds(int64_t amount, PauseUnit unit) {
  const auto index = static_cast<size_t>(unit);
  if (index >= std::size(kNanosecondsPerUnit))
    return 0;
  const int64_t perUnit = kNanosecondsPerUnit[index];
  if (amount > INT64_MAX / perUnit)
    return INT64_MAX;
  return amount * perUnit;
}

} // namespace

void pauseServingMessages(int64_t amount, PauseUnit unit, PauseWake *wake) {
  const int64_t due = pauseNanoseconds(amount, unit);
  if (due <= 0) {
    QCoreApplication::processEvents();
    return;
  }
  // Beyond about 146 years the deadline could not be counted from now without overflowing; such a
  // pause lasts until it is woken.
  const QDeadlineTimer deadline =
      due > INT64_MAX / 2 ? QDeadlineTimer(QDeadlineTimer::Forever, Qt::PreciseTimer)
                          : QDeadlineTimer(std::chrono::nanoseconds(due), Qt::PreciseTimer);
  // The nested loop's rounds are run here rather than by exec(): ending exec() from inside wakes
  // the event dispatcher up (a write and a read on its wake-up descriptor and one more poll) on
  // every answer, while two flags tested after each round end the pause for nothing.
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  bool fired = false;
  QObject::connect(&timer, &QTimer::timeout, &timer, [&fired] { fired = true; });
  bool woken = false;
  PauseRegistration registration(wake, &woken);
  // Timers count whole milliseconds, so the rest is rounded up: the pause never ends early.
  while (!woken) {
    const int64_t left = deadline.isForever() ? INT64_MAX : deadline.remainingTimeNSecs();
    if (left <= 0)
      return;
    const int64_t milliseconds =
        std::min<int64_t>(left / 1'000'000 + (left % 1'000'000 != 0), INT_MAX);
    fired = false;
    timer.start(static_cast<int>(milliseconds));
    while (!fired && !woken)
      loop.processEvents(QEventLoop::WaitForMoreEvents);
  }
}

} // namespace telvaro
