// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lines/exchange.h"
#include "lines/tests/test_log.h"

#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace telvaro {

// A line without a device: it takes every frame (unless told to refuse), remembers it, and answers
// as the test scripts it. Its arrivals end like TCP arrivals: bytes that are no answer complete
// the slot at once, a beginning of one waits for more.
class FakeLine : public Line {
public:
  FakeLine(TrafficLog &log, std::string timeoutText, LineKind kind = LineKind::TcpClient)
      : Line(kind, log, [this] { return timeout; }), timeout(std::move(timeoutText)) {}

  std::string timeout;
  bool accepts = true;
  std::vector<std::vector<uint8_t>> sent;
  // Run at each transmit, after the frame was taken; schedules the answer, for instance.
  std::function<void()> onTransmit;

  // The device's bytes arriving now, in one arrival.
  void arrive(const std::string &hex) { takeArrival(FrameBytes(hex)); }
  // Bytes arriving `milliseconds` from now.
  void arriveAfter(int milliseconds, const std::string &hex) {
    QTimer::singleShot(milliseconds, [this, hex] { arrive(hex); });
  }

protected:
  bool transmit(std::span<const uint8_t> bytes) override {
    if (!accepts)
      return false;
    sent.emplace_back(bytes.begin(), bytes.end());
    if (onTransmit)
      onTransmit();
    return true;
  }
};

} // namespace telvaro
