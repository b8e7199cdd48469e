#include "lines/exchange.h"

#include "frame/hex_text.h"
#include "frame/numbers.h"
#include "log/traffic_log.h"

namespace telvaro {

namespace {

// The value of the hexadecimal digits of one piece, the others skipped.
uint8_t pieceValue(std::string_view piece) {
  unsigned value = 0;
  for (char c : piece) {
    const int digit = HexDigitValue(c);
    if (digit >= 0)
      value = value * 16 + static_cast<unsigned>(digit);
  }
  return static_cast<uint8_t>(value);
}

} // namespace

std::vector<uint8_t> FrameBytes(std::string_view frame) {
  std::vector<uint8_t> bytes;
  bytes.reserve((frame.size() + 1) / 2);
  for (size_t at = 0; at < frame.size(); at += 2)
    bytes.push_back(pieceValue(frame.substr(at, 2)));
  return bytes;
}

std::string BytesToHexText(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

Line::Line(LineKind kind, TrafficLog &log, TextSource timeoutText)
    : log_(log), kind_(kind), timeoutText_(std::move(timeoutText)) {}

Line::~Line() = default;

void Line::resetSlot() {
  slot_.done = false;
  slot_.answer.clear();
  onSlotReset();
}

void Line::markDone() {
  slot_.done = true;
  wake_.wake();
}

std::string Line::exchange(std::string_view frame) {
  std::vector<uint8_t> bytes = FrameBytes(frame);
  // A frame the line refuses is no exchange: an exchange already waiting on this line keeps its
  // slot, its request and its number.
  if (!transmit(bytes))
    return {};
  const uint64_t self = ++lastExchange_;
  resetSlot();
  request_ = std::move(bytes);
  log_.record(LogDirection::Sent, frame, kind_);
  const int32_t tests = ReadInteger(timeoutText_ ? timeoutText_() : std::string());
  for (int32_t i = 0; i < tests && self == lastExchange_ && !slot_.done; ++i)
    pauseServingMessages(1, PauseUnit::Milliseconds, &wake_);
  // A send during the wait emptied the slot: what it holds now is that send's.
  if (self != lastExchange_) {
    log_.record(LogDirection::NoAnswer, {}, kind_);
    return {};
  }
  // Whatever came of this exchange is shown, whole or not: an answer cut short is exactly what
  // the operator is looking for. Only when nothing came at all is there no answer.
  std::string answer = receivedSoFar();
  if (answer.empty()) {
    log_.record(LogDirection::NoAnswer, {}, kind_);
    return {};
  }
  log_.record(LogDirection::Received, answer, kind_, frame);
  return answer;
}

} // namespace telvaro
