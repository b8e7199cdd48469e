#include "log/answer_explanation.h"

#include "frame/codepage.h"
#include "frame/crc.h"
#include "frame/hex_text.h"

#include <algorithm>
#include <cstdint>

namespace telvaro {

namespace {

// Byte `index` of a hex text as the line puts it on the wire: the value of the hex digits in its
// pair of characters.
uint8_t byteAt(std::string_view hexText, size_t index) {
  unsigned value = 0;
  for (char c : hexText.substr(2 * index, 2))
    if (const int digit = HexDigitValue(c); digit >= 0)
      value = value * 16 + static_cast<unsigned>(digit);
  return static_cast<uint8_t>(value);
}

std::string hexByte(uint8_t value) { return Hex8(value).substr(6); }

// The standard names of the exception codes; empty for a code without one.
const std::string &exceptionName(uint8_t code) {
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

// Station, function with its high bit set, exception code, CRC.
constexpr size_t kExceptionAnswerBytes = 5;

bool isUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// A CRC needs at least one byte before it to check anything. Answers come from the lines as upper
// case digit pairs and are checked as they stand, however long (a flood is checked in one pass);
// any other text is checked over its bytes written out again.
bool hasRightCrc(std::string_view answer, size_t byteCount) {
  if (byteCount < 3)
    return false;
  if (answer.size() % 2 == 0 && std::all_of(answer.begin(), answer.end(), isUpperHex))
    return CheckFrameCrc(answer);
  std::string hexText;
  for (size_t i = 0; i < byteCount; ++i)
    hexText += hexByte(byteAt(answer, i));
  return CheckFrameCrc(hexText);
}

} // namespace

std::string ExplainAnswer(std::string_view request, std::string_view answer) {
  const size_t byteCount = (answer.size() + 1) / 2;
  if (byteCount == 0)
    return {};
  if (!hasRightCrc(answer, byteCount))
    return Cp936<"CRC校验错误">();

  std::string notes;
  const uint8_t station = byteAt(answer, 0);
  if (!request.empty() && byteAt(request, 0) != station)
    notes += Cp936<"站号不符: 请求 ">() + hexByte(byteAt(request, 0)) + Cp936<", 应答 ">() +
             hexByte(station);
  const uint8_t function = byteAt(answer, 1);
  if (byteCount == kExceptionAnswerBytes && (function & 0x80) != 0) {
    if (!notes.empty())
      notes += '\n';
    const uint8_t code = byteAt(answer, 2);
    notes += Cp936<"异常应答: 功能码 ">() + hexByte(function & 0x7F) + Cp936<", 异常码 ">() +
             hexByte(code);
    if (const std::string &name = exceptionName(code); !name.empty())
      notes += ' ' + name;
  }
  return notes;
}

} // namespace telvaro
