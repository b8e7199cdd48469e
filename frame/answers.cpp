// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/answers.h"

#include "frame/crc.h"
#include "frame/frame_bytes.h"
#include "frame/hex_text.h"

#include <algorithm>

namespace telvaro {

namespace {

constexpr uint8_t kExceptionFlag = 0x80;
// Messages without their check: station, function and a code; station, function, address and a
// value or count; station, function and byte count ahead of the data.
constexpr size_t kExceptionMessage = 3;
constexpr size_t kWriteEchoMessage = 6;
constexpr size_t kReadMessageOverhead = 3;
constexpr size_t kReadRequestMessage = 6;

constexpr size_t kCrcBytes = 2;
// Transaction id, protocol id, length; the unit id that follows counts in the length.
constexpr size_t kMbapPrefix = 6;
constexpr size_t kMbapMinLength = 2;   // unit id and function
constexpr size_t kMbapMaxLength = 254; // unit id and the largest PDU, 253 bytes
// ":" + two digits for each of at most 256 message bytes and the LRC + CR LF.
constexpr size_t kAsciiMaxFrame = 1 + 2 * 257 + 2;

bool isReadFunction(uint8_t function) { return function >= 0x01 && function <= 0x04; }
bool isWriteFunction(uint8_t function) {
  return function == 0x05 || function == 0x06 || function == 0x0F || function == 0x10;
}

uint16_t wordAt(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// The byte count a read answer must carry, when the request is a whole read request.
std::optional<size_t> expectedByteCount(std::span<const uint8_t> request) {
  if (request.size() != kReadRequestMessage || !isReadFunction(request[1]))
    return std::nullopt;
  const size_t quantity = wordAt(request, 4);
  const bool registers = request[1] >= 0x03;
  return registers ? 2 * quantity : (quantity + 7) / 8;
}

// The length of the answer message that `received` begins (station to data, no check), 0 when
// that is not known yet, or nothing when the bytes cannot begin an answer to `request`. A read
// request of six bytes fixes the byte count, so a count that does not fit is no answer to it.
std::optional<size_t> messageLength(std::span<const uint8_t> request,
                                    std::span<const uint8_t> received) {
  if (received.empty())
    return 0;
  const uint8_t function = request[1];
  if (received[0] != request[0])
    return std::nullopt;
  if (received.size() < 2)
    return 0;
  if (received[1] == (function | kExceptionFlag))
    return kExceptionMessage;
  if (received[1] != function)
    return std::nullopt;
  if (isWriteFunction(function))
    return kWriteEchoMessage;
  const std::optional<size_t> expected = expectedByteCount(request);
  if (received.size() < 3)
    return expected ? kReadMessageOverhead + *expected : 0;
  const size_t byteCount = received[2];
  if (expected && *expected != byteCount)
    return std::nullopt;
  return kReadMessageOverhead + byteCount;
}

bool isModbusRequest(std::span<const uint8_t> message) {
  return message.size() >= 2 && (isReadFunction(message[1]) || isWriteFunction(message[1]));
}

// The hex digits of an ASCII frame decoded, as far as they go: the bytes and whether every
// character was a digit of a whole pair.
struct AsciiBytes {
  std::vector<uint8_t> bytes;
  bool clean = true;
};
AsciiBytes decodeAsciiDigits(std::span<const uint8_t> digits) {
  AsciiBytes out;
  for (size_t at = 0; at + 1 < digits.size(); at += 2) {
    const int high = HexDigitValue(static_cast<char>(digits[at]));
    const int low = HexDigitValue(static_cast<char>(digits[at + 1]));
    if (high < 0 || low < 0) {
      out.clean = false;
      return out;
    }
    out.bytes.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  if (digits.size() % 2 != 0 && HexDigitValue(static_cast<char>(digits.back())) < 0)
    out.clean = false;
  return out;
}

// The request's message (station, function, data) as each framing carries it.
std::vector<uint8_t> requestMessage(Framing framing, std::span<const uint8_t> request) {
  switch (framing) {
  case Framing::Rtu:
    return {request.begin(),
            request.size() >= kCrcBytes ? request.end() - kCrcBytes : request.begin()};
  case Framing::ModbusTcp:
    return {request.size() > kMbapPrefix ? request.begin() + kMbapPrefix : request.end(),
            request.end()};
  case Framing::Ascii: {
    if (request.size() < 5 || request[0] != ':')
      return {};
    // ":", the message, two digits of LRC, CR LF.
    std::vector<uint8_t> bytes = decodeAsciiDigits(request.subspan(1, request.size() - 3)).bytes;
    if (!bytes.empty())
      bytes.pop_back();
    return bytes;
  }
  }
  return {};
}

AnswerCut classifyRtu(std::span<const uint8_t> request, std::span<const uint8_t> received) {
  // A frame sent without its CRC (the command line can) of two or three bytes still names a
  // station and a function.
  const std::vector<uint8_t> asked = request.size() >= 4
                                         ? requestMessage(Framing::Rtu, request)
                                         : std::vector<uint8_t>(request.begin(), request.end());
  if (!isModbusRequest(asked))
    return {AnswerProgress::NotAnswer};
  if (received.empty())
    return {AnswerProgress::Incomplete};
  const std::optional<size_t> length = messageLength(asked, received);
  if (!length)
    return {AnswerProgress::NotAnswer};
  if (*length == 0)
    return {AnswerProgress::Incomplete, 0, *length};
  const size_t whole = *length + kCrcBytes;
  if (received.size() < whole)
    return {AnswerProgress::Incomplete, 0, whole};
  if (received.size() > whole)
    return {AnswerProgress::NotAnswer};
  if (!UnwrapFrame(Framing::Rtu, received))
    return {AnswerProgress::NotAnswer};
  return {AnswerProgress::Complete, whole};
}

AnswerCut classifyModbusTcp(std::span<const uint8_t> request, std::span<const uint8_t> received,
                            AnswerRuleOptions options) {
  if (received.size() >= 4 && wordAt(received, 2) != 0)
    return {AnswerProgress::NotAnswer};
  if (received.size() < kMbapPrefix)
    return {AnswerProgress::Incomplete};
  const size_t length = wordAt(received, 4);
  if (length < kMbapMinLength || length > kMbapMaxLength)
    return {AnswerProgress::NotAnswer};
  const size_t whole = kMbapPrefix + length;
  if (received.size() < whole)
    return {AnswerProgress::Incomplete, 0, whole};
  const std::span<const uint8_t> message = received.subspan(kMbapPrefix, length);
  bool ours = request.size() >= 2 && wordAt(request, 0) == wordAt(received, 0);
  if (options.ignoreTransaction) {
    const std::vector<uint8_t> asked = requestMessage(Framing::ModbusTcp, request);
    ours = asked.size() >= 2 && messageLength(asked, message).has_value();
  }
  return {ours ? AnswerProgress::Complete : AnswerProgress::Foreign, whole};
}

AnswerCut classifyAscii(std::span<const uint8_t> request, std::span<const uint8_t> received) {
  if (received.empty())
    return {AnswerProgress::Incomplete};
  if (received[0] != ':')
    return {AnswerProgress::NotAnswer};
  const auto lineFeed = std::find(received.begin(), received.end(), '\n');
  if (lineFeed == received.end()) {
    const std::span<const uint8_t> digits = received.subspan(1);
    const bool carriageReturnLast = !digits.empty() && digits.back() == '\r';
    const AsciiBytes sofar =
        decodeAsciiDigits(carriageReturnLast ? digits.first(digits.size() - 1) : digits);
    if (received.size() >= kAsciiMaxFrame || !sofar.clean)
      return {AnswerProgress::NotAnswer};
    const std::vector<uint8_t> asked = requestMessage(Framing::Ascii, request);
    if (!isModbusRequest(asked))
      return {AnswerProgress::Incomplete};
    const std::optional<size_t> length = messageLength(asked, sofar.bytes);
    if (!length)
      return {AnswerProgress::NotAnswer};
    if (*length == 0)
      return {AnswerProgress::Incomplete};
    const size_t whole = 1 + 2 * (*length + 1) + 2;
    // Past the answer's end without its CR LF: no answer of this request.
    if (received.size() >= whole)
      return {AnswerProgress::NotAnswer};
    return {AnswerProgress::Incomplete, 0, whole};
  }
  const size_t whole = static_cast<size_t>(lineFeed - received.begin()) + 1;
  const std::optional<FrameContent> content = UnwrapFrame(Framing::Ascii, received.first(whole));
  if (!content)
    return {AnswerProgress::NotAnswer};
  const std::vector<uint8_t> asked = requestMessage(Framing::Ascii, request);
  if (isModbusRequest(asked)) {
    const std::optional<size_t> length = messageLength(asked, content->message);
    if (!length || *length != content->message.size())
      return {AnswerProgress::NotAnswer};
  }
  return {AnswerProgress::Complete, whole};
}

} // namespace

std::string_view FramingKey(Framing framing) {
  switch (framing) {
  case Framing::ModbusTcp:
    return "TCP";
  case Framing::Ascii:
    return "ASCII";
  case Framing::Rtu:
    break;
  }
  return "RTU";
}

std::optional<Framing> FramingFromKey(std::string_view key) {
  for (Framing framing : {Framing::Rtu, Framing::ModbusTcp, Framing::Ascii})
    if (FramingKey(framing) == key)
      return framing;
  return std::nullopt;
}

std::string CheckText(Framing framing, std::string_view command) {
  switch (framing) {
  case Framing::Rtu:
    return FrameCrc(command);
  case Framing::Ascii:
    return BytesToHexText(std::vector<uint8_t>{Lrc(FrameBytes(command))});
  case Framing::ModbusTcp:
    break;
  }
  return {};
}

std::string RequestFrame(Framing framing, std::string_view command, uint16_t transaction) {
  switch (framing) {
  case Framing::Rtu:
    return std::string(command) + FrameCrc(command);
  case Framing::ModbusTcp: {
    const std::vector<uint8_t> message = FrameBytes(command);
    const auto length = static_cast<uint16_t>(message.size());
    std::vector<uint8_t> frame = {
        static_cast<uint8_t>(transaction >> 8), static_cast<uint8_t>(transaction & 0xFF), 0, 0,
        static_cast<uint8_t>(length >> 8),      static_cast<uint8_t>(length & 0xFF)};
    frame.insert(frame.end(), message.begin(), message.end());
    return BytesToHexText(frame);
  }
  case Framing::Ascii: {
    const std::vector<uint8_t> message = FrameBytes(command);
    const std::string characters =
        ':' + BytesToHexText(message) + BytesToHexText(std::vector<uint8_t>{Lrc(message)}) + "\r\n";
    return BytesToHexText(
        {reinterpret_cast<const uint8_t *>(characters.data()), characters.size()});
  }
  }
  return {};
}

std::string ShownFrame(Framing framing, std::string_view frame) {
  if (framing != Framing::Ascii)
    return std::string(frame);
  std::vector<uint8_t> bytes = FrameBytes(frame);
  if (bytes.size() >= 2 && bytes[bytes.size() - 2] == '\r' && bytes.back() == '\n')
    bytes.resize(bytes.size() - 2);
  std::string shown;
  shown.reserve(bytes.size());
  for (uint8_t byte : bytes) {
    if (byte >= 0x20 && byte < 0x7F)
      shown += static_cast<char>(byte);
    else
      shown += '<' + BytesToHexText(std::span(&byte, 1)) + '>';
  }
  return shown;
}

AnswerCut ClassifyAnswer(Framing framing, std::span<const uint8_t> request,
                         std::span<const uint8_t> received, AnswerRuleOptions options) {
  switch (framing) {
  case Framing::Rtu:
    return classifyRtu(request, received);
  case Framing::ModbusTcp:
    return classifyModbusTcp(request, received, options);
  case Framing::Ascii:
    return classifyAscii(request, received);
  }
  return {AnswerProgress::NotAnswer};
}

std::optional<FrameContent> UnwrapFrame(Framing framing, std::span<const uint8_t> frame) {
  switch (framing) {
  case Framing::Rtu: {
    // A check needs at least one byte before it to check anything.
    if (frame.size() < 3)
      return std::nullopt;
    const std::span<const uint8_t> message = frame.first(frame.size() - kCrcBytes);
    const uint16_t crc = Crc16(message);
    if (frame[frame.size() - 2] != (crc & 0xFF) || frame.back() != (crc >> 8))
      return std::nullopt;
    return FrameContent{{message.begin(), message.end()}, 0};
  }
  case Framing::ModbusTcp: {
    if (frame.size() < kMbapPrefix + kMbapMinLength || wordAt(frame, 2) != 0)
      return std::nullopt;
    const size_t length = wordAt(frame, 4);
    if (length > kMbapMaxLength || frame.size() != kMbapPrefix + length)
      return std::nullopt;
    return FrameContent{{frame.begin() + kMbapPrefix, frame.end()}, wordAt(frame, 0)};
  }
  case Framing::Ascii: {
    // ":", at least a station and the LRC, CR LF.
    if (frame.size() < 1 + 4 + 2 || frame[0] != ':' || frame[frame.size() - 2] != '\r' ||
        frame.back() != '\n')
      return std::nullopt;
    const std::span<const uint8_t> digits = frame.subspan(1, frame.size() - 3);
    if (digits.size() % 2 != 0)
      return std::nullopt;
    AsciiBytes decoded = decodeAsciiDigits(digits);
    if (!decoded.clean)
      return std::nullopt;
    const uint8_t lrc = decoded.bytes.back();
    decoded.bytes.pop_back();
    if (Lrc(decoded.bytes) != lrc)
      return std::nullopt;
    return FrameContent{std::move(decoded.bytes), 0};
  }
  }
  return std::nullopt;
}

} // namespace telvaro
