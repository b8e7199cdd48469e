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
  PauseRegistration(PauseWake *wake, QEventLoop *loop, bool *woken) : wake_(wake), loop_(loop) {
    if (wake_)
      wake_->waiters_.push_back({loop, woken});
  }
  ~PauseRegistration() {
    if (!wake_)
      return;
    auto &waiters = wake_->waiters_;
    waiters.erase(std::remove_if(waiters.begin(), waiters.end(),
                                 [this](const PauseWake::Waiter &w) { return w.loop == loop_; }),
                  waiters.end());
  }
  PauseRegistration(const PauseRegistration &) = delete;
  PauseRegistration &operator=(const PauseRegistration &) = delete;

private:
  PauseWake *wake_;
  QEventLoop *loop_;
};

void PauseWake::wake() {
  for (const Waiter &waiter : waiters_) {
    *waiter.woken = true;
    waiter.loop->quit();
  }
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
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  bool woken = false;
  PauseRegistration registration(wake, &loop, &woken);
  // Timers count whole milliseconds, so the rest is rounded up: the pause never ends early.
  while (!woken) {
    const int64_t left = deadline.isForever() ? INT64_MAX : deadline.remainingTimeNSecs();
    if (left <= 0)
      return;
    const int64_t milliseconds =
        std::min<int64_t>(left / 1'000'000 + (left % 1'000'000 != 0), INT_MAX);
    timer.start(static_cast<int>(milliseconds));
    loop.exec();
  }
}

} // namespace telvaro
