// SPDX-License-Identifier: GPL-3.0-or-later
// Classifies arbitrary received bytes against arbitrary requests in each framing. Input: a flags
// byte, the request length (modulo 12), the request, then the received bytes. Flags: bits 2 and 3
// pick the framing (RTU, Modbus TCP, ASCII). In RTU, bit 0 starts the received bytes with the
// request's station and function and bit 1 appends their right CRC, so that whole answers occur
// often. In the other framings the request bytes are a message the framing wraps; bit 1 wraps the
// received bytes as a frame too, with the request's transaction id unless bit 4 is set. The last
// input byte also serves as the byte added in the checks below.
//
// Checks, RTU: a request that is no MODBUS request gets NotAnswer for anything. Otherwise Complete
// is given exactly to whole answers (station, function or exception, length from the function and
// the read request's quantity, CRC), every strict beginning of one is Incomplete and one more byte
// makes it NotAnswer; an Incomplete beginning whose CRC has not started can still be completed to
// a Complete answer; and no byte added to NotAnswer makes an answer of it.
// Every framing: a wrapped message unwraps to itself; a Complete or Foreign frame unwraps, every
// strict beginning of a Complete one is Incomplete, and a byte past it leaves the cut where it was
// (Modbus TCP and ASCII) ; a Foreign frame carries another transaction id; NotAnswer stays so.
#include "frame/answers.h"
#include "frame/frame_bytes.h"
#include "fuzz/fuzz_checks.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace {

using fuzzcheck::check;
using fuzzcheck::fail;
using telvaro::AnswerCut;
using telvaro::AnswerProgress;
using telvaro::Framing;
using Bytes = std::vector<uint8_t>;

uint16_t crc16(std::span<const uint8_t> bytes) {
  uint16_t crc = 0xFFFF;
  for (uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 1u) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001u)
                       : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

void appendCrc(Bytes &bytes) {
  const uint16_t crc = crc16(bytes);
  bytes.push_back(static_cast<uint8_t>(crc & 0xFF));
  bytes.push_back(static_cast<uint8_t>(crc >> 8));
}

bool isRead(uint8_t function) { return function >= 1 && function <= 4; }
bool isWrite(uint8_t function) {
  return function == 5 || function == 6 || function == 0x0F || function == 0x10;
}

// The byte count an answer to an eight-byte read request must carry.
std::optional<size_t> expectedCount(const Bytes &request) {
  if (request.size() != 8 || !isRead(request[1]))
    return std::nullopt;
  const size_t quantity = static_cast<size_t>(request[4]) << 8 | request[5];
  return request[1] >= 3 ? 2 * quantity : (quantity + 7) / 8;
}

// The length of the whole answer `received` begins: 0 while the bytes seen do not fix it yet,
// nothing when they cannot begin an answer.
std::optional<size_t> wholeLength(const Bytes &request, const Bytes &received) {
  if (received.empty())
    return 0;
  if (received[0] != request[0])
    return std::nullopt;
  if (received.size() < 2)
    return 0;
  if (received[1] == (request[1] | 0x80))
    return 5;
  if (received[1] != request[1])
    return std::nullopt;
  if (isWrite(request[1]))
    return 8;
  if (received.size() < 3)
    return 0;
  const std::optional<size_t> expected = expectedCount(request);
  if (expected && *expected != received[2])
    return std::nullopt;
  return 5 + received[2];
}

bool isWholeAnswer(const Bytes &request, const Bytes &received) {
  const std::optional<size_t> length = wholeLength(request, received);
  if (!length || *length == 0 || received.size() != *length)
    return false;
  const uint16_t crc = crc16(std::span(received).first(received.size() - 2));
  return received[received.size() - 2] == (crc & 0xFF) && received.back() == (crc >> 8);
}

// A whole answer beginning with `received`, while the bytes seen leave its CRC open; filled with
// `filler`. Nothing when no answer can begin so (a read count that no byte can hold).
std::optional<Bytes> completion(const Bytes &request, Bytes received, uint8_t filler) {
  if (received.empty())
    received.push_back(request[0]);
  if (received.size() == 1)
    received.push_back(request[1]);
  if (received.size() == 2 && isRead(request[1]) && received[1] == request[1]) {
    const size_t count = expectedCount(request).value_or(filler);
    if (count > 0xFF)
      return std::nullopt;
    received.push_back(static_cast<uint8_t>(count));
  }
  const std::optional<size_t> length = wholeLength(request, received);
  if (!length || *length == 0 || received.size() + 2 > *length)
    return std::nullopt;
  received.resize(*length - 2, filler);
  appendCrc(received);
  return received;
}

AnswerProgress classify(const Bytes &request, const Bytes &received) {
  return telvaro::ClassifyAnswer(Framing::Rtu, request, received).progress;
}

void checkRtu(const Bytes &request, const Bytes &received, uint8_t extra) {
  Bytes longer = received;
  longer.push_back(extra);
  const AnswerProgress progress = classify(request, received);
  if (request.size() < 2 || !(isRead(request[1]) || isWrite(request[1]))) {
    check(progress == AnswerProgress::NotAnswer, "answer to no request");
    check(classify(request, {}) == AnswerProgress::NotAnswer, "nothing answers no request");
    return;
  }
  check(classify(request, {}) == AnswerProgress::Incomplete, "nothing yet is not incomplete");
  check((progress == AnswerProgress::Complete) == isWholeAnswer(request, received),
        "complete is not exactly a whole answer");

  switch (progress) {
  case AnswerProgress::Complete:
    for (size_t n = 0; n < received.size(); ++n)
      check(classify(request, Bytes(received.begin(), received.begin() + n)) ==
                AnswerProgress::Incomplete,
            "beginning of a whole answer is not incomplete");
    check(classify(request, longer) == AnswerProgress::NotAnswer, "byte past the end accepted");
    break;
  case AnswerProgress::Incomplete:
    if (const std::optional<Bytes> whole = completion(request, received, extra))
      check(classify(request, *whole) == AnswerProgress::Complete,
            "incomplete beginning cannot be completed");
    break;
  case AnswerProgress::NotAnswer:
    check(classify(request, longer) == AnswerProgress::NotAnswer, "a byte more made an answer");
    break;
  case AnswerProgress::Foreign:
    fail("a foreign frame in RTU");
  }
}

Bytes wrap(Framing framing, const Bytes &message, uint16_t transaction) {
  return telvaro::FrameBytes(
      telvaro::RequestFrame(framing, telvaro::BytesToHexText(message), transaction));
}

uint16_t transactionOf(const Bytes &frame) {
  return static_cast<uint16_t>(frame[0] << 8 | frame[1]);
}

void checkWrapped(Framing framing, const Bytes &message, const Bytes &rest, uint8_t flags,
                  uint8_t extra) {
  const auto transaction = static_cast<uint16_t>(extra * 257);
  const Bytes request = wrap(framing, message, transaction);
  if (!message.empty()) {
    const auto content = telvaro::UnwrapFrame(framing, request);
    check(content && content->message == message, "a wrapped message does not unwrap");
  }
  const Bytes received =
      (flags & 2) != 0
          ? wrap(framing, rest,
                 (flags & 16) != 0 ? static_cast<uint16_t>(transaction + 1) : transaction)
          : rest;
  Bytes longer = received;
  longer.push_back(extra);
  const AnswerCut cut = telvaro::ClassifyAnswer(framing, request, received);
  const AnswerCut longerCut = telvaro::ClassifyAnswer(framing, request, longer);
  switch (cut.progress) {
  case AnswerProgress::Complete:
  case AnswerProgress::Foreign: {
    check(cut.length > 0 && cut.length <= received.size(), "a cut outside the bytes");
    const Bytes frame(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(cut.length));
    const auto content = telvaro::UnwrapFrame(framing, frame);
    check(content.has_value(), "a cut frame does not unwrap");
    if (cut.progress == AnswerProgress::Foreign)
      check(framing == Framing::ModbusTcp && transactionOf(frame) != transaction,
            "a foreign frame with the request's transaction");
    check(longerCut.progress == cut.progress && longerCut.length == cut.length,
          "a byte past the frame moved the cut");
    if (cut.progress == AnswerProgress::Complete)
      for (size_t n = 1; n < frame.size(); ++n)
        check(telvaro::ClassifyAnswer(framing, request, Bytes(frame.begin(), frame.begin() + n))
                      .progress == AnswerProgress::Incomplete,
              "beginning of a whole frame is not incomplete");
    break;
  }
  case AnswerProgress::Incomplete:
    check(cut.expected == 0 || cut.expected > received.size(), "expected length already there");
    break;
  case AnswerProgress::NotAnswer:
    check(longerCut.progress == AnswerProgress::NotAnswer, "a byte more made an answer");
    break;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzcheck::begin(data, size);
  if (size < 2)
    return 0;
  const uint8_t flags = data[0];
  const size_t requestLength = std::min<size_t>(data[1] % 12, size - 2);
  const Bytes request(data + 2, data + 2 + requestLength);
  const Bytes rest(data + 2 + requestLength, data + size);
  const uint8_t extra = data[size - 1];
  const int framing = (flags >> 2) & 3;
  if (framing == 1 || framing == 2) {
    checkWrapped(framing == 1 ? Framing::ModbusTcp : Framing::Ascii, request, rest, flags, extra);
    return 0;
  }
  const bool withStation = (flags & 1) != 0 && request.size() >= 2;
  Bytes received(request.begin(), request.begin() + (withStation ? 2 : 0));
  received.insert(received.end(), rest.begin(), rest.end());
  if ((flags & 2) != 0)
    appendCrc(received);
  checkRtu(request, received, extra);
  return 0;
}
