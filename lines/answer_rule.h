#pragma once

#include <cstdint>
#include <span>

namespace telvaro {

// How far the bytes received so far answer the request that was sent.
enum class AnswerProgress {
  // A strict beginning of a MODBUS RTU answer to the request: more bytes are due, so neither
  // silence on the serial line nor the end of a TCP arrival ends it; only the exchange's timeout.
  Incomplete,
  // A whole answer to the request with a valid CRC: the answer is complete at once.
  Complete,
  // Bytes that cannot be an answer to the request (the request is no MODBUS request, another
  // protocol, garbage, a wrong CRC, bytes past the end). The line ends them as it always did:
  // 10 ms of silence on the serial line, each arrival on TCP.
  NotAnswer,
};

// The receive side's completion rule. An answer to a request carries the request's station and
// function, or the function with 0x80 set for an exception of 5 bytes. Its length follows from the
// function: 01 to 04 are 5 bytes plus the byte count they carry, 05, 06, 0F and 10 are 8 bytes. A
// read request of 8 bytes also fixes the byte count its answer must carry (2 per register, 1 per 8
// coils or inputs), so a count that does not fit is no answer to it.
AnswerProgress ClassifyAnswer(std::span<const uint8_t> request, std::span<const uint8_t> received);

} // namespace telvaro
