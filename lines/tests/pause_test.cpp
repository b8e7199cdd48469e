// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/pause.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <climits>

namespace telvaro {
namespace {

TEST(PauseServingMessages, LastsAtLeastItsTimeAndServesEventsMeanwhile) {
  const struct {
    int64_t amount;
    PauseUnit unit;
    int64_t atLeastMicroseconds;
  } cases[] = {
      {30, PauseUnit::Milliseconds, 30'000},
      {2500, PauseUnit::Microseconds, 2'500},
  };
  for (const auto &c : cases) {
    bool served = false;
    QTimer::singleShot(0, [&] { served = true; });
    QElapsedTimer clock;
    clock.start();
    pauseServingMessages(c.amount, c.unit);
    EXPECT_GE(clock.nsecsElapsed() / 1000, c.atLeastMicroseconds) << c.amount;
    EXPECT_TRUE(served) << c.amount;
  }
}

TEST(PauseServingMessages, NothingToWaitServesPendingEventsAndReturns) {
  for (int64_t amount : {0, -1}) {
    bool served = false;
    QTimer::singleShot(0, [&] { served = true; });
    pauseServingMessages(amount, PauseUnit::Seconds);
    EXPECT_TRUE(served) << amount;
  }
}

// Long pauses of every large unit, even one beyond any timer's range, end at a wake; none of them
// may wrap around into an instant return either (the time check after the wake shows that).
TEST(PauseServingMessages, AWakeEndsEvenTheLongestPauseEarly) {
  const struct {
    int64_t amount;
    PauseUnit unit;
  } cases[] = {
      {1, PauseUnit::Seconds},
      {1, PauseUnit::Minutes},
      {1, PauseUnit::Hours},
      {INT64_MAX, PauseUnit::Days},
  };
  for (const auto &c : cases) {
    PauseWake wake;
    QTimer::singleShot(20, [&] { wake.wake(); });
    QElapsedTimer clock;
    clock.start();
    pauseServingMessages(c.amount, c.unit, &wake);
    EXPECT_GE(clock.elapsed(), 19) << static_cast<int>(c.unit);
    EXPECT_LT(clock.elapsed(), 900) << static_cast<int>(c.unit);
  }
}

TEST(PauseServingMessages, AWakeGivenBeforeThePauseDoesNotCutItShort) {
  PauseWake wake;
  wake.wake();
  QElapsedTimer clock;
  clock.start();
  pauseServingMessages(30, PauseUnit::Milliseconds, &wake);
  EXPECT_GE(clock.elapsed(), 30);
}

// The wake of an outer pause, given while a pause nested in it runs, ends the outer one as soon
// as the inner one is over, not at its own time.
TEST(PauseServingMessages, AWakeDuringANestedPauseEndsTheOuterOneAfterIt) {
  PauseWake outerWake;
  QTimer::singleShot(5, [&] {
    outerWake.wake();
    pauseServingMessages(30, PauseUnit::Milliseconds);
  });
  QElapsedTimer clock;
  clock.start();
  pauseServingMessages(5, PauseUnit::Seconds, &outerWake);
  EXPECT_GE(clock.elapsed(), 30);
  EXPECT_LT(clock.elapsed(), 2000);
}

} // namespace
} // namespace telvaro
