#include "lines/answer_rule.h"

#include "frame/crc.h"
#include "lines/exchange.h"

#include <optional>

namespace telvaro {

namespace {

constexpr uint8_t kExceptionFlag = 0x80;
constexpr size_t kExceptionLength = 5; // station, function, code, CRC
constexpr size_t kWriteEchoLength = 8; // station, function, address, value or count, CRC
constexpr size_t kReadOverhead = 5;    // station, function, byte count, CRC
constexpr size_t kReadRequestLength = 8;

bool isReadFunction(uint8_t function) { return function >= 0x01 && function <= 0x04; }
bool isWriteFunction(uint8_t function) {
  return function == 0x05 || function == 0x06 || function == 0x0F || function == 0x10;
}

// The byte count a read answer must carry, when the request is a whole read request.
std::optional<size_t> expectedByteCount(std::span<const uint8_t> request) {
  if (request.size() != kReadRequestLength || !isReadFunction(request[1]))
    return std::nullopt;
  const size_t quantity = static_cast<size_t>(request[4]) << 8 | request[5];
  const bool registers = request[1] >= 0x03;
  return registers ? 2 * quantity : (quantity + 7) / 8;
}

// The whole length of the answer that `received` begins, 0 when that is not known yet, or
// nothing when the bytes cannot begin an answer to `request`.
std::optional<size_t> answerLength(std::span<const uint8_t> request,
                                   std::span<const uint8_t> received) {
  const uint8_t function = request[1];
  if (received[0] != request[0])
    return std::nullopt;
  if (received.size() < 2)
    return 0;
  if (received[1] == (function | kExceptionFlag))
    return kExceptionLength;
  if (received[1] != function)
    return std::nullopt;
  if (isWriteFunction(function))
    return kWriteEchoLength;
  if (received.size() < 3)
    return 0;
  const size_t byteCount = received[2];
  const std::optional<size_t> expected = expectedByteCount(request);
  if (expected && *expected != byteCount)
    return std::nullopt;
  return kReadOverhead + byteCount;
}

} // namespace

AnswerProgress ClassifyAnswer(std::span<const uint8_t> request, std::span<const uint8_t> received) {
  if (request.size() < 2 || !(isReadFunction(request[1]) || isWriteFunction(request[1])))
    return AnswerProgress::NotAnswer;
  if (received.empty())
    return AnswerProgress::Incomplete;
  const std::optional<size_t> length = answerLength(request, received);
  if (!length)
    return AnswerProgress::NotAnswer;
  if (*length == 0 || received.size() < *length)
    return AnswerProgress::Incomplete;
  if (received.size() > *length)
    return AnswerProgress::NotAnswer;
  return CheckFrameCrc(BytesToHexText(received)) ? AnswerProgress::Complete
                                                 : AnswerProgress::NotAnswer;
}

} // namespace telvaro
