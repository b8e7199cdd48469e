#include "log/answer_explanation.h"

#include "frame/codepage.h"
#include "frame/crc.h"
#include "frame/hex_text.h"

#include <cstdint>
#include <vector>

namespace telvaro {

namespace {

// The bytes of a hex text as the line puts them on the wire: pairs of characters from the first,
// each the value of the hex digits in it.
std::vector<uint8_t> bytesOf(std::string_view hexText) {
  std::vector<uint8_t> bytes;
  for (size_t at = 0; at < hexText.size(); at += 2) {
    unsigned value = 0;
    for (char c : hexText.substr(at, 2))
      if (const int digit = HexDigitValue(c); digit >= 0)
        value = value * 16 + static_cast<unsigned>(digit);
    bytes.push_back(static_cast<uint8_t>(value));
  }
  return bytes;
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

// The CRC is checked over the bytes written out again, so the case of the digits does not matter. A
// CRC needs at least one byte before it to check anything.
bool hasRightCrc(const std::vector<uint8_t> &bytes) {
  if (bytes.size() < 3)
    return false;
  std::string hexText;
  for (uint8_t byte : bytes)
    hexText += hexByte(byte);
  return CheckFrameCrc(hexText);
}

} // namespace

std::string ExplainAnswer(std::string_view request, std::string_view answer) {
  const std::vector<uint8_t> bytes = bytesOf(answer);
  if (bytes.empty())
    return {};
  if (!hasRightCrc(bytes))
    return Cp936<"CRC校验错误">();

  std::string notes;
  const std::vector<uint8_t> asked = bytesOf(request);
  if (!asked.empty() && asked[0] != bytes[0])
    notes +=
        Cp936<"站号不符: 请求 ">() + hexByte(asked[0]) + Cp936<", 应答 ">() + hexByte(bytes[0]);
  if (bytes.size() == kExceptionAnswerBytes && (bytes[1] & 0x80) != 0) {
    if (!notes.empty())
      notes += '\n';
    const uint8_t code = bytes[2];
    notes += Cp936<"异常应答: 功能码 ">() + hexByte(bytes[1] & 0x7F) + Cp936<", 异常码 ">() +
             hexByte(code);
    if (const std::string &name = exceptionName(code); !name.empty())
      notes += ' ' + name;
  }
  return notes;
}

} // namespace telvaro
