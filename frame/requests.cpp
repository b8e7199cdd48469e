// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/requests.h"

#include "frame/codecs.h"
#include "frame/codepage.h"
#include "frame/hex_text.h"
#include "frame/numbers.h"

#include <algorithm>
#include <optional>

namespace telvaro {

namespace {

// The station, area digit and start address of a request, as the fields that go on the line.
struct Target {
  // Station holds two hex digits and address four, counted from 0, so both can be joined to the
  // function code without further formatting.
  std::string station;
  char area = 0;
  std::string address;
};

// Empty when the station is not a decimal number up to 255 or the register gives no address:
// a malformed field must never reach the line.
std::optional<Target> parseTarget(std::string_view station, std::string_view registerText) {
  // Decimal "17" becomes "11". From 256 on ("100") the result has three digits and no longer fits
  // the station byte, so the size test is also the range test.
  const std::string stationHex = ConvertBase(station, 10, 16);
  if (IsConvertBaseError(stationHex) || stationHex.size() > 2 || registerText.empty())
    return std::nullopt;
  // The inner max keeps the offset at 0 for texts shorter than four characters, where a plain
  // size() - 4 would wrap around. Registers count from 1 and addresses from 0, hence the final -
  // 1.
  const int32_t address =
      ReadInteger(registerText.substr(std::max<size_t>(registerText.size(), 4) - 4)) - 1;
  // "40000" gives -1 and is refused here, as is a tail without a number, which reads as 0.
  if (address < 0)
    return std::nullopt;
  return Target{PadLeft(stationHex, 2), registerText.front(),
                PadLeft(ConvertBase(std::to_string(address), 10, 16), 4)};
}

// The digit is cast straight to the enum, so the order of ValueType must match the operator's
// list. "-1", meaning no choice, fails the length test.
std::optional<ValueType> parseValueType(std::string_view text) {
  if (text.size() != 1 || text[0] < '0' || text[0] > '7')
    return std::nullopt;
  return static_cast<ValueType>(text[0] - '0');
}

// The other types take two registers. This choice sets the read quantity, the width of the encoded
// data and the write function, so a new type must be placed correctly here.
bool isSingleRegister(ValueType type) {
  return type == ValueType::UInt16 || type == ValueType::Int16;
}

// The values a write request accepts for each value type; FloatCdab has no check.
struct Range {
  double low;
  double high;
  bool checked = true;
};

// Both bounds are accepted values, compared with the tolerance of IsBelowLimit and IsAboveLimit.
Range writeRange(ValueType type) {
  switch (type) {
  case ValueType::UInt16:
    return {0, 65535};
  case ValueType::Int16:
    return {-32768, 32767};
  case ValueType::UInt32Abcd:
    return {0, 2147483647.0};
  case ValueType::UInt32Cdab:
    return {0, 4294967295.0};
  case ValueType::Int32Abcd:
  case ValueType::Int32Cdab:
    return {-2147483646.0, 2147483646.0};
  case ValueType::FloatAbcd:
    return {-3.4e38, 3.4e38};
  case ValueType::FloatCdab:
    // With checked false the two zeros are never compared, and only the result of Encode decides
    // whether the value is accepted.
    return {0, 0, false};
  }
  return {0, 0, false};
}

// Only upper-case digits pass, and the width must match exactly, so neither an empty text nor a
// message can be taken for register data.
bool isHexField(std::string_view text, size_t width) {
  return text.size() == width && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
         });
}

// An out-of-range value leaves data empty, which then fails the hex test, so range and encoding
// failures share one exit and one message. For UInt16, "65536" exceeds the limit by 1 and ends
// there. Encode receives the typed text, not the number read for the range check.
std::string writeRegisters(const Target &target, ValueType type, std::string_view value) {
  const Range range = writeRange(type);
  const double number = ReadDecimal(value);
  const bool outOfRange =
      range.checked && (IsBelowLimit(number, range.low) || IsAboveLimit(number, range.high));
  const bool single = isSingleRegister(type);
  const std::string data = outOfRange ? std::string() : Encode(type, value);
  if (!isHexField(data, single ? 4 : 8))
    return Cp936<"写入值错误">();
  if (single)
    return target.station + "06" + target.address + data;
  // After the address come the quantity 0002 and the byte count 04, which fit only because every
  // type reaching this line fills two registers.
  return target.station + "10" + target.address + "000204" + data;
}

} // namespace

// The quantity must stay the last four digits of the result, because BuildBlockReadRequest
// overwrites them there. Station "1", register "40001" and both indexes "0" give "010300000001".
std::string BuildReadRequest(std::string_view station, std::string_view registerText,
                             std::string_view dataType, std::string_view valueType) {
  const std::optional<Target> target = parseTarget(station, registerText);
  if (!target)
    return {};
  if (dataType == "0") {
    const std::optional<ValueType> type = parseValueType(valueType);
    const char *function = target->area == '4' ? "03" : target->area == '3' ? "04" : nullptr;
    if (!type || !function)
      return {};
    return target->station + function + target->address +
           (isSingleRegister(*type) ? "0001" : "0002");
  }
  // Bits have no value type, so that argument is ignored here and "-1" is fine.
  if (dataType == "1") {
    const char *function = target->area == '0' ? "01" : target->area == '1' ? "02" : nullptr;
    if (!function)
      return {};
    return target->station + function + target->address + "0001";
  }
  return {};
}

namespace {

// How many registers (or bits) one value of the type takes.
int unitsPerValue(std::string_view dataType, std::string_view valueType) {
  if (dataType != "0")
    return 1;
  const std::optional<ValueType> type = parseValueType(valueType);
  return type && !isSingleRegister(*type) ? 2 : 1;
}

} // namespace

// The single-value request is built first, so its checks of station, register and types also cover
// the block.
std::string BuildBlockReadRequest(std::string_view station, std::string_view registerText,
                                  std::string_view dataType, std::string_view valueType,
                                  int count) {
  std::string request = BuildReadRequest(station, registerText, dataType, valueType);
  if (request.empty() || count < 1 || count > 0xFFFF)
    return {};
  // The count alone may fit while the quantity does not: 40000 two-register values need 80000
  // registers, more than four hex digits can express.
  const int64_t quantity = int64_t{count} * unitsPerValue(dataType, valueType);
  if (quantity > 0xFFFF)
    return {};
  request.replace(request.size() - 4, 4, HexAtLeast4(static_cast<uint32_t>(quantity)));
  return request;
}

// Only the number after the area digit moves, and it is padded back to its old width: "40001" with
// two registers a value and index 1 goes from 0001 to 0003, giving "40003".
std::string RegisterAt(std::string_view registerText, std::string_view dataType,
                       std::string_view valueType, int index) {
  if (registerText.size() < 2)
    return {};
  const std::string_view digits = registerText.substr(1);
  int64_t number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9')
      return {};
    number = number * 10 + (c - '0');
    // Testing inside the loop stops a long run of digits before the multiplication could overflow.
    if (number > 1'000'000)
      return {};
  }
  number += int64_t{index} * unitsPerValue(dataType, valueType);
  return registerText.front() + PadLeft(std::to_string(number), digits.size());
}

std::string BuildWriteRequest(std::string_view station, std::string_view registerText,
                              std::string_view dataType, std::string_view valueType,
                              std::string_view value) {
  const std::optional<Target> target = parseTarget(station, registerText);
  if (!target)
    return {};
  // Writes exist only for areas 4 and 0; other combinations fall through to the empty text. A
  // refused register value returns a message instead, so a non-empty result is not necessarily a
  // request.
  if (dataType == "0" && target->area == '4') {
    const std::optional<ValueType> type = parseValueType(valueType);
    return type ? writeRegisters(*target, *type, value) : std::string();
  }
  if (dataType == "1" && target->area == '0') {
    // The text must be exactly "1" or "0", since it is compared and not read as a number. FF00
    // switches the coil on, 0000 off.
    if (value == "1")
      return target->station + "05" + target->address + "FF00";
    if (value == "0")
      return target->station + "05" + target->address + "0000";
  }
  return {};
}

} // namespace telvaro
