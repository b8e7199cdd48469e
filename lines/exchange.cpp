// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/exchange.h"

#include "frame/numbers.h"
#include "log/traffic_log.h"

#include <QDeadlineTimer>

#include <utility>

namespace telvaro {

struct Line::Wait {
  // Set when a later exchange started during this one's wait; `answer` then holds what had come.
  bool ended = false;
  std::string answer;
};

Line::Line(LineKind kind, TrafficLog &log, TextSource timeoutText)
    : log_(log), kind_(kind), timeoutText_(std::move(timeoutText)) {}

Line::~Line() = default;

void Line::resetSlot() {
  slot_.done = false;
  slot_.answer.clear();
  received_.clear();
  answerLength_ = 0;
  onSlotReset();
}

void Line::markDone() {
  if (!slot_.done) {
    slot_.done = true;
    if (answerLength_ == 0)
      answerLength_ = received_.size();
  }
  wake_.wake();
}

void Line::reportLost(const std::string &reason) {
  if (waiting_ != nullptr) {
    pendingLoss_ = reason;
    return;
  }
  log_.appendLine(reason);
  if (lostHandler_)
    lostHandler_(reason);
}

void Line::reportPendingLoss() {
  if (pendingLoss_.empty())
    return;
  reportLost(std::exchange(pendingLoss_, {}));
}

std::string Line::answerText() const {
  if (!slot_.done || answerLength_ >= received_.size())
    return slot_.answer;
  return slot_.answer.substr(0, 2 * answerLength_);
}

void Line::dropIdleExcess() {
  if (received_.size() <= kIdleKeepBytes)
    return;
  const size_t excess = received_.size() - kIdleKeepBytes;
  received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(excess));
  slot_.answer.erase(0, 2 * excess);
}

void Line::takeArrival(std::span<const uint8_t> bytes) {
  if (bytes.empty())
    return;
  received_.insert(received_.end(), bytes.begin(), bytes.end());
  slot_.answer += BytesToHexText(bytes);
  if (waiting_ == nullptr) {
    dropIdleExcess();
    return;
  }
  if (slot_.done)
    return;
  while (true) {
    const AnswerCut cut = ClassifyAnswer(framing_, request_, received_, ruleOptions_);
    switch (cut.progress) {
    case AnswerProgress::Foreign: {
      // Another request's answer (a late one, or one a gateway mixed up): shown, then cut off,
      // and the wait for this request's answer goes on.
      const std::span<const uint8_t> frame(received_.data(), cut.length);
      log_.record(LogDirection::Received, BytesToHexText(frame), kind_, requestFrame_, framing_);
      received_.erase(received_.begin(),
                      received_.begin() + static_cast<std::ptrdiff_t>(cut.length));
      slot_.answer.erase(0, 2 * cut.length);
      if (received_.empty()) {
        onAnswerUnderway();
        return;
      }
      continue;
    }
    case AnswerProgress::Complete:
      answerLength_ = cut.length;
      markDone();
      return;
    case AnswerProgress::Incomplete:
      onAnswerUnderway();
      return;
    case AnswerProgress::NotAnswer:
      onNoAnswerBytes();
      return;
    }
  }
}

AnswerProgress Line::progressWith(std::span<const uint8_t> more) const {
  std::vector<uint8_t> bytes = received_;
  bytes.insert(bytes.end(), more.begin(), more.end());
  return ClassifyAnswer(framing_, request_, bytes, ruleOptions_).progress;
}

bool Line::completesAnswer(std::span<const uint8_t> more) const {
  std::vector<uint8_t> bytes = received_;
  bytes.insert(bytes.end(), more.begin(), more.end());
  const AnswerCut cut = ClassifyAnswer(framing_, request_, bytes, ruleOptions_);
  return cut.progress == AnswerProgress::Complete && cut.length == bytes.size();
}

void Line::logLeftovers(std::string_view request) {
  if (!slot_.done || answerLength_ >= received_.size())
    return;
  log_.record(LogDirection::Received, std::string_view(slot_.answer).substr(2 * answerLength_),
              kind_, request, framing_);
}

std::string Line::exchange(std::string_view command, std::optional<int32_t> timeoutMilliseconds) {
  return run(RequestFrame(framing_, command, nextTransaction_), timeoutMilliseconds);
}

std::string Line::exchangeFrame(std::string_view frame) {
  return run(std::string(frame), std::nullopt);
}

std::string Line::run(std::string frame, std::optional<int32_t> timeoutMilliseconds) {
  std::vector<uint8_t> bytes = FrameBytes(frame);
  lastFrame_ = frame;
  drainInput();
  // A frame the line refuses is no exchange: an exchange already waiting on this line keeps its
  // slot and its request.
  lastRefused_ = !transmit(bytes);
  if (lastRefused_)
    return {};
  ++nextTransaction_;
  if (waiting_ != nullptr && !waiting_->ended) {
    waiting_->ended = true;
    waiting_->answer = answerText();
    wake_.wake();
  }
  Wait self;
  waiting_ = &self;
  resetSlot();
  request_ = std::move(bytes);
  requestFrame_ = frame;
  log_.record(LogDirection::Sent, frame, kind_, {}, framing_);

  // One wait for the whole timeout, ended early by the answer: a wake-up per arrival rather than
  // one per millisecond.
  const int32_t timeout =
      timeoutMilliseconds.value_or(ReadInteger(timeoutText_ ? timeoutText_() : std::string()));
  if (timeout > 0) {
    const QDeadlineTimer deadline(std::chrono::milliseconds(timeout), Qt::PreciseTimer);
    while (!self.ended && !slot_.done) {
      const qint64 left = deadline.remainingTime();
      if (left <= 0)
        break;
      pauseServingMessages(left, PauseUnit::Milliseconds, &wake_);
    }
  }
  if (waiting_ == &self)
    waiting_ = nullptr;
  // Whatever came of this exchange is shown, whole or not: an answer cut short is exactly what
  // the operator is looking for. Only when nothing came at all is there no answer.
  const std::string answer = self.ended ? self.answer : answerText();
  if (answer.empty()) {
    log_.record(LogDirection::NoAnswer, {}, kind_, {}, framing_);
    reportPendingLoss();
    return {};
  }
  log_.record(LogDirection::Received, answer, kind_, frame, framing_);
  if (!self.ended)
    logLeftovers(frame);
  reportPendingLoss();
  return answer;
}

} // namespace telvaro
