// SPDX-License-Identifier: GPL-3.0-or-later
// Checks arbitrary answers the way the script poller does, for every data type and value type text,
// and runs every decoder on the same text. Input: a flags byte, a station byte, then the answer.
// Flags: bit 0 takes the answer as raw bytes and writes them as a line would (hex text); bit 1
// wraps it in the framing (bits 3 and 4: RTU, Modbus TCP, ASCII), so that the checks past the
// frame's are reached; bit 2 sets the station to the answer's own first byte.
//
// Checks: the result is the first failing check in the order frame, station, length, else the
// value; a numeric value encodes back to its data (integers) or settles after one round (floats);
// a switch value is the low digit of the data byte; an unknown type gives nothing.
// The decoders give a number, the unsigned ones the base-conversion error for text that is not
// hexadecimal and the others "0".
#include "frame/answers.h"
#include "frame/codecs.h"
#include "frame/codepage.h"
#include "frame/frame_bytes.h"
#include "frame/hex_text.h"
#include "fuzz/fuzz_checks.h"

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
using telvaro::Framing;
using telvaro::ValueType;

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
  const int framingBits = (flags >> 3) & 3;
  const Framing framing = framingBits == 1   ? Framing::ModbusTcp
                          : framingBits == 2 ? Framing::Ascii
                                             : Framing::Rtu;
  if ((flags & 2) != 0)
    answer = telvaro::RequestFrame(framing, answer, 1);
  if ((flags & 4) != 0 && size > 2)
    station = std::to_string(data[2]);

  fuzzcheck::checkDecoders(answer);
  fuzzcheck::checkDecoders(rest);

  const auto content = telvaro::UnwrapFrame(framing, telvaro::FrameBytes(answer));
  const bool frameGood = content && !content->message.empty();
  const std::string stationHex = telvaro::PadLeft(telvaro::ConvertBase(station, 10, 16), 2);
  const bool stationGood =
      frameGood && telvaro::BytesToHexText(std::span(content->message).first(1)) == stationHex;
  // Every value type with numeric data, and the texts around them that name no type.
  static constexpr std::pair<const char *, const char *> kTypes[] = {
      {"0", "0"}, {"0", "1"}, {"0", "2"}, {"0", "3"}, {"0", "4"},  {"0", "5"},
      {"0", "6"}, {"0", "7"}, {"0", "8"}, {"0", ""},  {"0", "01"}, {"1", "0"},
      {"1", ""},  {"2", "0"}, {"", "0"},  {"00", "0"}};
  for (const auto &[dataType, valueType] : kTypes) {
    const std::string value =
        telvaro::CheckReadAnswer(framing, station, dataType, valueType, answer);
    if (!frameGood) {
      check(value == Cp936<"报文效验错误">(), "bad frame not reported", value);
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
    const std::vector<uint8_t> &message = content->message;
    if (d == "1") {
      if (message.size() != 4) {
        check(value == Cp936<"数据长度效验错误">(), "bad switch length not reported", value);
      } else {
        check(value == telvaro::BytesToHexText(std::span(message).subspan(3)).substr(1),
              "switch value is not the data byte's low digit", value);
      }
      continue;
    }
    const auto type = static_cast<ValueType>(v[0] - '0');
    const size_t dataBytes = type == ValueType::UInt16 || type == ValueType::Int16 ? 2 : 4;
    if (message.size() != 3 + dataBytes) {
      check(value == Cp936<"数据长度效验错误">(), "bad length not reported", value);
      continue;
    }
    check(!value.empty(), "numeric value is empty");
    checkRoundTrip(type, telvaro::BytesToHexText(std::span(message).subspan(3)), value);
  }
  return 0;
}
