#pragma once

#include "lines/pause.h"
#include "log/line_kind.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace telvaro {

class TrafficLog;

// What a line has collected for the frame it sent last. `answer` is upper-case hex text, two
// digits per byte; `done` says the receive side considers it complete.
struct AnswerSlot {
  bool done = false;
  std::string answer;
};

// The bytes a frame text puts on the line: the text is cut into pieces of two bytes from its first
// byte on (an odd last byte is a piece of its own); each piece gives the value of the hexadecimal
// digits in it, other characters skipped, 0 when it holds none. Blanks are not removed first, so
// "01 03" gives 01 00 03.
std::vector<uint8_t> FrameBytes(std::string_view frame);

// Received bytes as hex text: "00" to "FF" per byte, upper case, no separators.
std::string BytesToHexText(std::span<const uint8_t> bytes);

// A transport line. `exchange` is the same for every line: it sends a frame, logs it, waits for
// the answer while events keep being served, logs the outcome and returns the answer text. The
// wait ends early on a whole answer (or when the peer goes); when it runs out, the bytes that came
// of this exchange are the answer, complete or not. The text is empty when the line refused the
// frame or nothing came. The send path and the poller hold lines through this class only.
class Line {
public:
  // Returns the text of the window's timeout box; read at every exchange.
  using TextSource = std::function<std::string()>;

  virtual ~Line();
  Line(const Line &) = delete;
  Line &operator=(const Line &) = delete;

  std::string exchange(std::string_view frame);

  LineKind kind() const { return kind_; }
  const AnswerSlot &answerSlot() const { return slot_; }

protected:
  Line(LineKind kind, TrafficLog &log, TextSource timeoutText);

  // Puts the bytes on the line. False when the line refuses them (not open, not connected, the
  // write failed); the exchange then ends at once without a log record.
  virtual bool transmit(std::span<const uint8_t> bytes) = 0;
  // Called when a new exchange empties the slot, for a line's own receive state.
  virtual void onSlotReset() {}
  // The bytes of the running exchange received so far, as hex text, whether or not they are a
  // whole answer yet.
  virtual std::string receivedSoFar() const { return slot_.answer; }

  AnswerSlot &slot() { return slot_; }
  // The bytes of the frame sent last: what the completion rule measures answers against.
  std::span<const uint8_t> request() const { return request_; }
  // Marks the slot complete and ends the waiting exchange's current pause, so the answer is seen
  // without waiting out the rest of that millisecond. Also how a line ends the wait when no
  // answer can come any more (the peer closed the connection): what came so far is the answer.
  void markDone();

  TrafficLog &log_;

private:
  void resetSlot();

  LineKind kind_;
  TextSource timeoutText_;
  AnswerSlot slot_;
  std::vector<uint8_t> request_;
  PauseWake wake_;
  // Each exchange takes the next number. A send during another exchange's wait (a click on Send,
  // a poll) empties the slot the outer one was waiting on; the outer one sees its number is no
  // longer the last and ends without an answer instead of taking the inner one's.
  uint64_t lastExchange_ = 0;
};

} // namespace telvaro
