// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace telvaro {

// Turns SIGINT and SIGTERM into a request to stop that the run reads between exchanges. The
// handler only writes a byte to a pipe; the event loop, which runs during every wait, reads it,
// marks the request and calls `onRequest` (to end a wait early). A second signal ends the program
// at once, for an exchange whose long timeout the operator does not want to sit out.
class InterruptWatch {
public:
  explicit InterruptWatch(std::function<void()> onRequest);
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch &) = delete;
  InterruptWatch &operator=(const InterruptWatch &) = delete;

  bool requested() const { return requested_; }

private:
  void onSignalByte();

  std::function<void()> onRequest_;
  bool requested_ = false;
  std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace telvaro
