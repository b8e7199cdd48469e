// Checks arbitrary answers the way the script poller does, for every data type and value type text,
// and runs every decoder on the same text. Input: a flags byte, a station byte, then the answer.
// Flags: bit 0 takes the answer as raw bytes and writes them as a line would (hex text); bit 1
// appends the right CRC, so that the checks past the CRC are reached; bit 2 sets the station to the
// answer's own first byte.
//
// Checks: the result is the first failing check in the order CRC, station, length, else the value;
// a numeric value of hex data encodes back to the data (integers) or settles after one round
// (floats); a switch value is the character after the byte count; an unknown type gives nothing.
// The decoders give a number, the unsigned ones the base-conversion error for text that is not
// hexadecimal and the others "0".
#include "frame/codecs.h"
#include "frame/codepage.h"
#include "frame/crc.h"
#include "frame/hex_text.h"
#include "fuzz/fuzz_checks.h"
#include "lines/exchange.h"
#include "scripts/script_poller.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using fuzzcheck::check;
using telvaro::Cp936;
using telvaro::ValueType;

bool isHexText(std::string_view text) {
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c)))
      return false;
  return true;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char &c : out)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// A decoded value encodes back to the data it came from: integers exactly, floats (written with six
// digits) to data that decodes to the same text.
void checkRoundTrip(ValueType type, std::string_view data, const std::string &value) {
  if (fuzzcheck::isFloatType(type)) {
    if (value == "nan" || value == "inf" || value == "-inf")
      return;
    check(telvaro::Decode(type, telvaro::Encode(type, value)) == value,
          "float value does not settle", value);
    return;
  }
  if (type == ValueType::UInt32Abcd) {
    // This encoder refuses values from 2^31 on.
    uint64_t number = 0;
    std::from_chars(value.data(), value.data() + value.size(), number);
    if (number > 2147483647u)
      return;
  }
  check(telvaro::Encode(type, value) == upper(data), "value does not encode back", value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzcheck::begin(data, size);
  if (size < 2)
    return 0;
  const uint8_t flags = data[0];
  std::string station = std::to_string(data[1]);
  const std::string_view rest(reinterpret_cast<const char *>(data + 2), size - 2);
  std::string answer =
      (flags & 1) != 0 ? telvaro::BytesToHexText({data + 2, size - 2}) : std::string(rest);
  if ((flags & 2) != 0)
    answer += telvaro::FrameCrc(answer);
  if ((flags & 4) != 0 && size > 2)
    station = std::to_string(data[2]);

  fuzzcheck::checkDecoders(answer);
  fuzzcheck::checkDecoders(rest);

  const std::vector<std::string> chars = telvaro::SplitChars(answer);
  const bool crcGood = telvaro::CheckFrameCrc(answer);
  const std::string stationHex = telvaro::PadLeft(telvaro::ConvertBase(station, 10, 16), 2);
  const bool stationGood = crcGood && answer.substr(0, 2) == stationHex;
  // Every value type with numeric data, and the texts around them that name no type.
  static constexpr std::pair<const char *, const char *> kTypes[] = {
      {"0", "0"}, {"0", "1"}, {"0", "2"}, {"0", "3"}, {"0", "4"},  {"0", "5"},
      {"0", "6"}, {"0", "7"}, {"0", "8"}, {"0", ""},  {"0", "01"}, {"1", "0"},
      {"1", ""},  {"2", "0"}, {"", "0"},  {"00", "0"}};
  for (const auto &[dataType, valueType] : kTypes) {
    const std::string value =
        telvaro::ScriptPoller::checkAnswer(station, dataType, valueType, answer);
    if (!crcGood) {
      check(value == Cp936<"报文效验错误">(), "bad CRC not reported", value);
      continue;
    }
    if (!stationGood) {
      check(value == Cp936<"站号效验错误">(), "wrong station not reported", value);
      continue;
    }
    const std::string_view d = dataType;
    const std::string_view v = valueType;
    const bool numeric = d == "0" && v.size() == 1 && v[0] >= '0' && v[0] <= '7';
    if (!numeric && d != "1") {
      check(value.empty(), "unknown type gave a value", value);
      continue;
    }
    if (d == "1") {
      if (chars.size() != 12) {
        check(value == Cp936<"数据长度效验错误">(), "bad switch length not reported", value);
      } else {
        check(value == chars[7], "switch value is not the eighth character", value);
      }
      continue;
    }
    const auto type = static_cast<ValueType>(v[0] - '0');
    const size_t digits = type == ValueType::UInt16 || type == ValueType::Int16 ? 4 : 8;
    if (chars.size() != 6 + digits + 4) {
      check(value == Cp936<"数据长度效验错误">(), "bad length not reported", value);
      continue;
    }
    check(!value.empty(), "numeric value is empty");
    const std::string_view body = answer;
    const std::string_view dataDigits = body.substr(6, digits);
    // Data of plain hex digits are single bytes, so the characters are the bytes here.
    if (answer.size() == chars.size() && isHexText(dataDigits))
      checkRoundTrip(type, dataDigits, value);
  }
  return 0;
}
