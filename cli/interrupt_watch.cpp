// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/interrupt_watch.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace telvaro {

namespace {

// The pipe the handler writes to; one watch exists per program.
int signalPipe[2] = {-1, -1};

void handle(int signalNumber, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signalNumber, &action, nullptr);
}

// Runs inside whatever code the signal interrupted, so it keeps to calls that POSIX allows there,
// sigaction and write, and puts errno back for the code that resumes.
extern "C" void onStopSignal(int) {
  const int saved = errno;
  // Whichever of the two comes next finds the default action and ends the program.
  handle(SIGINT, SIG_DFL, 0);
  handle(SIGTERM, SIG_DFL, 0);
  // The value is never looked at; one readable byte is enough to wake the notifier.
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}

} // namespace

InterruptWatch::InterruptWatch(std::function<void()> onRequest) : onRequest_(std::move(onRequest)) {
  // Without a pipe no handler is installed, so requested() stays false and the signals keep the
  // action they had.
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    return;
  notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                   [this] { onSignalByte(); });
  for (int signalNumber : {SIGINT, SIGTERM})
    handle(signalNumber, onStopSignal, SA_RESTART);
}

InterruptWatch::~InterruptWatch() {
  // The default actions return before the pipe closes, so that the handler cannot write to a
  // closed or reused descriptor.
  for (int signalNumber : {SIGINT, SIGTERM})
    handle(signalNumber, SIG_DFL, 0);
  notifier_.reset();
  for (int &end : signalPipe) {
    if (end >= 0)
      ::close(end);
    end = -1;
  }
}

void InterruptWatch::onSignalByte() {
  char bytes[16];
  // Empties the pipe; O_NONBLOCK makes the read on an empty pipe fail and end the loop.
  while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
  }
  requested_ = true;
  if (onRequest_)
    onRequest_();
}

} // namespace telvaro
