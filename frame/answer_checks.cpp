// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/answers.h"

#include "frame/codecs.h"
#include "frame/codepage.h"
#include "frame/frame_bytes.h"
#include "frame/hex_text.h"

#include <algorithm>

namespace telvaro {

namespace {

// Checks hex-text answers against what was asked and puts the outcome in words, as code page 936
// text. The script checks share one path: checkFrameAndStation unwraps the frame and matches the
// station, then each caller tests the message length and only then decodes. The first failure ends
// that path and its message is returned. ExplainAnswer takes a separate path for the log, where
// findings about a well-framed answer add up instead of stopping at the first.
const std::string &stationCheckError() { return Cp936<"站号效验错误">(); }
const std::string &lengthCheckError() { return Cp936<"数据长度效验错误">(); }

std::string hexByte(uint8_t value) { return BytesToHexText(std::span(&value, 1)); }

// High byte first whatever the host's byte order, so 0x0102 gives "0102", as the MBAP header
// carries it.
std::string hexWord(uint16_t value) {
  return hexByte(static_cast<uint8_t>(value >> 8)) + hexByte(static_cast<uint8_t>(value & 0xFF));
}

// Why a frame's framing does not hold, in the operator's words.
std::string framingFault(Framing framing, std::span<const uint8_t> bytes) {
  switch (framing) {
  case Framing::Rtu:
    return Cp936<"CRC校验错误">();
  case Framing::ModbusTcp:
    return Cp936<"报文头错误">();
  // Seven characters are the shortest whole frame: ":", two station digits, two LRC digits, CR and
  // LF. The size is tested first so that the index size() - 2 cannot wrap.
  case Framing::Ascii: {
    // The shape is right and only the sum is wrong: say so, it points at the line, not the device.
    const bool shaped = bytes.size() >= 7 && bytes[0] == ':' && bytes[bytes.size() - 2] == '\r' &&
                        bytes.back() == '\n';
    return shaped ? Cp936<"LRC校验错误">() : Cp936<"帧格式错误">();
  }
  }
  return {};
}

// Both counts are wire bytes, check included. A seven-byte message is 9 in RTU, but 1 + 2 * (7 +
// 1) + 2 = 19 in ASCII.
std::string incompleteNote(size_t received, size_t expected) {
  return Cp936<"应答不完整（收到 ">() + std::to_string(received) + Cp936<" 字节，应为 ">() +
         std::to_string(expected) + Cp936<" 字节）">();
}

// The line break goes only between notes, so a single note has none and an answer without findings
// stays empty.
void addNote(std::string &notes, const std::string &note) {
  if (!notes.empty())
    notes += '\n';
  notes += note;
}

// The message of a checked answer, or the check message it fails first: frame, then station.
struct CheckedAnswer {
  std::vector<uint8_t> message;
  // Empty means passed; callers test this before they touch the message, which is empty on
  // failure.
  std::string failure;
};
CheckedAnswer checkFrameAndStation(Framing framing, std::string_view station,
                                   std::string_view answer) {
  std::optional<FrameContent> content = UnwrapFrame(framing, FrameBytes(answer));
  if (!content || content->message.empty())
    return {{}, FrameCheckMessage()};
  // Both sides are compared as two-digit hex text: station "17" becomes "11", and "5" is padded to
  // "05".
  if (hexByte(content->message[0]) != PadLeft(ConvertBase(station, 10, 16), 2))
    return {{}, stationCheckError()};
  return {std::move(content->message), {}};
}

} // namespace

const std::string &ExceptionName(uint8_t code) {
  // The function returns a reference, so the empty name must outlive the call.
  static const std::string none;
  switch (code) {
  case 0x01:
    return Cp936<"非法功能">();
  case 0x02:
    return Cp936<"非法数据地址">();
  case 0x03:
    return Cp936<"非法数据值">();
  case 0x04:
    return Cp936<"从站设备故障">();
  case 0x05:
    return Cp936<"确认">();
  case 0x06:
    return Cp936<"从站设备忙">();
  case 0x08:
    return Cp936<"存储奇偶性差错">();
  case 0x0A:
    return Cp936<"网关路径不可用">();
  case 0x0B:
    return Cp936<"网关目标设备无响应">();
  default:
    return none;
  }
}

std::string ExplainAnswer(Framing framing, std::string_view request, std::string_view answer) {
  const std::vector<uint8_t> bytes = FrameBytes(answer);
  if (bytes.empty())
    return {};
  const std::vector<uint8_t> asked = FrameBytes(request);
  if (!asked.empty()) {
    // This comes before unwrapping because a cut frame also fails its check and would be reported
    // as a CRC error. For an RTU read of two registers, five bytes received are noted as 5 of 9.
    const AnswerCut cut = ClassifyAnswer(framing, asked, bytes);
    // The start of an answer to the request whose whole length is already known: it was cut
    // short, not spoiled.
    if (cut.progress == AnswerProgress::Incomplete && cut.expected != 0)
      return incompleteNote(bytes.size(), cut.expected);
  }
  // Two bytes are required because the station and the function are both read below.
  const std::optional<FrameContent> content = UnwrapFrame(framing, bytes);
  if (!content || content->message.size() < 2)
    return framingFault(framing, bytes);

  std::string notes;
  const std::optional<FrameContent> sent =
      asked.empty() ? std::nullopt : UnwrapFrame(framing, asked);
  if (framing == Framing::ModbusTcp && sent && sent->transaction != content->transaction)
    addNote(notes, Cp936<"事务号不符: 请求 ">() + hexWord(sent->transaction) + Cp936<", 应答 ">() +
                       hexWord(content->transaction) + Cp936<"（迟到或外来的应答）">());
  // The station is compared with the request's first byte even when the request's own check is
  // off (a frame sent without its CRC).
  const std::vector<uint8_t> askedMessage =
      sent ? sent->message : (framing == Framing::Rtu ? asked : std::vector<uint8_t>{});
  const uint8_t station = content->message[0];
  // A TCP or ASCII request that does not unwrap leaves askedMessage empty, since its first raw
  // byte is not the station, and the comparison is skipped.
  if (!askedMessage.empty() && askedMessage[0] != station)
    addNote(notes, Cp936<"站号不符: 请求 ">() + hexByte(askedMessage[0]) + Cp936<", 应答 ">() +
                       hexByte(station));
  const uint8_t function = content->message[1];
  // An exception answer sets the top bit of the function. 01 83 02 is reported as function 03,
  // code 02, followed by that code's name.
  if (content->message.size() == 3 && (function & 0x80) != 0) {
    const uint8_t code = content->message[2];
    std::string note = Cp936<"异常应答: 功能码 ">() + hexByte(function & 0x7F) +
                       Cp936<", 异常码 ">() + hexByte(code);
    if (const std::string &name = ExceptionName(code); !name.empty())
      note += ' ' + name;
    addNote(notes, note);
  }
  return notes;
}

std::string CheckReadAnswer(Framing framing, std::string_view station, std::string_view dataType,
                            std::string_view valueType, std::string_view answer) {
  const CheckedAnswer checked = checkFrameAndStation(framing, station, answer);
  if (!checked.failure.empty())
    return checked.failure;
  const std::vector<uint8_t> &message = checked.message;
  if (dataType == "0") {
    // The range test guards the cast to ValueType; any other type text yields an empty value, not
    // a check message.
    if (valueType.size() != 1 || valueType[0] < '0' || valueType[0] > '7')
      return {};
    const auto type = static_cast<ValueType>(valueType[0] - '0');
    const size_t dataBytes = type == ValueType::UInt16 || type == ValueType::Int16 ? 2 : 4;
    // Station, function and byte count precede the data, so a 16-bit value needs exactly 5 bytes
    // and a 32-bit one 7. A three-byte exception answer fails here.
    if (message.size() != 3 + dataBytes)
      return lengthCheckError();
    return Decode(type, BytesToHexText(std::span(message).subspan(3)));
  }
  if (dataType == "1") {
    if (message.size() != 4)
      return lengthCheckError();
    // The low digit of the data byte: the first bit read, shown as the digit it makes.
    return hexByte(message[3]).substr(1);
  }
  return {};
}

BlockValues CheckBlockReadAnswer(Framing framing, std::string_view station,
                                 std::string_view dataType, std::string_view valueType, int count,
                                 std::string_view answer) {
  CheckedAnswer checked = checkFrameAndStation(framing, station, answer);
  if (!checked.failure.empty())
    return {std::move(checked.failure), {}};
  // A view into checked.message, so checked must stay alive and unmoved until the values are
  // decoded.
  const std::span<const uint8_t> message(checked.message);
  BlockValues block;
  // A negative count becomes 0 before the conversion, which would otherwise turn it into a huge
  // size.
  const auto size = static_cast<size_t>(std::max(0, count));
  if (dataType == "1") {
    // Bits are packed eight to a byte, rounded up: 10 bits take 2 data bytes, a message of 5.
    if (message.size() != 3 + (size + 7) / 8)
      return {lengthCheckError(), {}};
    // The lowest bit of each byte comes first, so value 9 is bit 1 of message[4].
    for (size_t i = 0; i < size; ++i)
      block.values.push_back((message[3 + i / 8] >> (i % 8)) & 1 ? "1" : "0");
    return block;
  }
  if (dataType != "0" || valueType.size() != 1 || valueType[0] < '0' || valueType[0] > '7')
    return block;
  const auto type = static_cast<ValueType>(valueType[0] - '0');
  const size_t valueBytes = type == ValueType::UInt16 || type == ValueType::Int16 ? 2 : 4;
  // Three 32-bit values need 3 + 3 * 4 = 15 bytes; value i then starts at 3 + i * 4.
  if (message.size() != 3 + size * valueBytes)
    return {lengthCheckError(), {}};
  for (size_t i = 0; i < size; ++i)
    block.values.push_back(
        Decode(type, BytesToHexText(message.subspan(3 + i * valueBytes, valueBytes))));
  return block;
}

std::string CheckWriteAnswer(Framing framing, std::string_view station, std::string_view answer) {
  const CheckedAnswer checked = checkFrameAndStation(framing, station, answer);
  if (!checked.failure.empty())
    return checked.failure;
  // Station, function, address and a value or count. An exception answer is three and fails here.
  constexpr size_t kWriteEchoMessage = 6;
  if (checked.message.size() != kWriteEchoMessage)
    return lengthCheckError();
  return {};
}

const std::string &FrameCheckMessage() { return Cp936<"报文效验错误">(); }

// CheckReadAnswer returns values and failures in the same string, and this exact comparison tells
// them apart. A new check message must be added here too, or it would pass for a value.
bool IsCheckMessage(std::string_view value) {
  return value == FrameCheckMessage() || value == stationCheckError() ||
         value == lengthCheckError();
}

} // namespace telvaro
