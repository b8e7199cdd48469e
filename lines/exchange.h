// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "frame/answers.h"
#include "frame/frame_bytes.h"
#include "lines/pause.h"
#include "log/line_kind.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace telvaro {

class TrafficLog;

// What a line has received since the frame it sent last. `answer` is upper-case hex text, two
// digits per byte; `done` says the receive side considers the answer complete.
struct AnswerSlot {
  bool done = false;
  std::string answer;
};

// A transport line. `exchange` is the same for every line: it wraps a command in the line's
// framing, sends it, logs it, waits for the answer while events keep being served, logs the
// outcome and returns the answer as hex text of the bytes that came. The wait ends early on a
// whole answer (or when the peer goes); when it runs out, the bytes that came of this exchange are
// the answer, complete or not. The text is empty when the line refused the frame or nothing came.
// The line owns what arrived and asks the answer rule about it; a backend only moves bytes. The
// send path and the poller hold lines through this class only.
class Line {
public:
  // Returns the text of the window's timeout box; read at every exchange.
  using TextSource = std::function<std::string()>;
  // Told the log line that says why the line ended by itself.
  using LostHandler = std::function<void(const std::string &reason)>;

  virtual ~Line();
  Line(const Line &) = delete;
  Line &operator=(const Line &) = delete;

  // Sends a command (station, function, data as hex text) in the line's framing. A caller that
  // knows how long its answer can take (a bus scan) gives its own wait in place of the timeout
  // box's.
  std::string exchange(std::string_view command,
                       std::optional<int32_t> timeoutMilliseconds = std::nullopt);
  // Sends a frame text as it stands, without wrapping it (a frame that carries its own check or
  // none at all).
  std::string exchangeFrame(std::string_view frame);
  // Whether the line refused the last frame (not open, not connected, the write failed): an empty
  // answer then says nothing about the device.
  bool lastRefused() const { return lastRefused_; }

  LineKind kind() const { return kind_; }
  const AnswerSlot &answerSlot() const { return slot_; }
  // The frame of the last exchange, sent or refused, as hex text of its wire bytes.
  const std::string &lastFrame() const { return lastFrame_; }

  // Takes effect at the next exchange.
  void setFraming(Framing framing) { framing_ = framing; }
  Framing framing() const { return framing_; }
  void setIgnoreTransaction(bool ignore) { ruleOptions_.ignoreTransaction = ignore; }
  // Called when the line ends without being told to: the device closed or reset the connection,
  // the adapter was pulled out. Never when the program closes the line itself.
  void onLost(LostHandler handler) { lostHandler_ = std::move(handler); }

  // While no exchange waits, a line keeps only this much of what arrives (a bus another master
  // polls all day would otherwise fill memory); the next exchange throws it away anyway.
  static constexpr size_t kIdleKeepBytes = 64 * 1024;

protected:
  Line(LineKind kind, TrafficLog &log, TextSource timeoutText);

  // Puts the bytes on the line. False when the line refuses them (not open, not connected, the
  // write failed); the exchange then ends at once without a log record.
  virtual bool transmit(std::span<const uint8_t> bytes) = 0;
  // Called when a new exchange empties the slot, for a line's own receive state.
  virtual void onSlotReset() {}
  // Hands to takeArrival what the system already holds for the line, before a frame goes out: what
  // a waiting exchange was sent is its own, and older bytes are thrown away with the slot.
  virtual void drainInput() {}
  // How the backend ends bytes the rule says are no answer: at once by default (the end of a TCP
  // arrival); the serial line waits for silence.
  virtual void onNoAnswerBytes() { markDone(); }
  // A strict beginning of an answer is waiting for more (the serial line stops its silence timer).
  virtual void onAnswerUnderway() {}

  // Every arrival of bytes goes here.
  void takeArrival(std::span<const uint8_t> bytes);
  // Marks the slot complete and ends the waiting exchange's pause, so the answer is seen at once.
  // Also how a line ends the wait when no answer can come any more (the peer closed the
  // connection, the port was closed): what came so far is the answer.
  void markDone();

  // The line has ended by itself: `reason` (code page 936) goes into the log as a line of its own
  // and to whoever watches the line; after the outcome of an exchange that waits, so that the
  // log reads in the order things happened to it.
  void reportLost(const std::string &reason);

  // Whether an exchange is waiting for its answer at this moment.
  bool isWaiting() const { return waiting_ != nullptr && !slot_.done; }
  // Whether `more`, after what the waiting exchange has received, is its whole answer and nothing
  // else: bytes a line would take off an arrival (a heartbeat) are then left in place.
  bool completesAnswer(std::span<const uint8_t> more) const;
  // What the answer rule makes of `more` after what the waiting exchange has received.
  AnswerProgress progressWith(std::span<const uint8_t> more) const;

  TrafficLog &log_;

private:
  struct Wait;

  std::string run(std::string frame, std::optional<int32_t> timeoutMilliseconds);
  void reportPendingLoss();
  void resetSlot();
  void dropIdleExcess();
  // What the waiting exchange returns: the answer's bytes as hex text.
  std::string answerText() const;
  void logLeftovers(std::string_view request);

  LineKind kind_;
  TextSource timeoutText_;
  LostHandler lostHandler_;
  // A loss found while an exchange waited, told once that exchange's outcome is logged.
  std::string pendingLoss_;
  Framing framing_ = Framing::Rtu;
  AnswerRuleOptions ruleOptions_;
  uint16_t nextTransaction_ = 1;
  AnswerSlot slot_;
  // The bytes since the slot was emptied; slot_.answer is their hex text.
  std::vector<uint8_t> received_;
  // How many of them the answer takes once it is complete; bytes past it came in the same arrival.
  size_t answerLength_ = 0;
  // The frame the waiting exchange sent, as bytes and as text (answers are explained against it).
  std::vector<uint8_t> request_;
  std::string requestFrame_;
  std::string lastFrame_;
  bool lastRefused_ = false;
  PauseWake wake_;
  // The exchange waiting now. A send during its wait (a click on Send, a poll) ends it with the
  // bytes it had, so that it never takes the inner one's answer.
  Wait *waiting_ = nullptr;
};

} // namespace telvaro
