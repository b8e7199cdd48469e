// SPDX-License-Identifier: GPL-3.0-or-later
// Turns arbitrary frame text into line bytes and arbitrary bytes into hex text.
//
// Checks: FrameBytes gives one byte per two characters (an odd last one counted), each the value of
// the hexadecimal digits of its piece; pure hex text of even length comes back upper-cased through
// BytesToHexText; BytesToHexText writes two upper-case digits per byte, and FrameBytes reads them
// back to the same bytes.
#include "fuzz/fuzz_checks.h"
#include "lines/exchange.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzzcheck::check;

int hexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzcheck::begin(data, size);
  const std::string_view text(reinterpret_cast<const char *>(data), size);

  const std::vector<uint8_t> bytes = telvaro::FrameBytes(text);
  check(bytes.size() == (size + 1) / 2, "byte count is not half the characters, rounded up");
  bool pureHex = size % 2 == 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const int high = hexValue(text[2 * i]);
    const int low = 2 * i + 1 < size ? hexValue(text[2 * i + 1]) : -1;
    pureHex = pureHex && high >= 0 && low >= 0;
    const int expected = high >= 0 && low >= 0 ? high * 16 + low : high >= 0 ? high : low;
    check(bytes[i] == (expected < 0 ? 0 : expected), "piece value");
  }

  const std::string hex = telvaro::BytesToHexText(bytes);
  check(hex.size() == 2 * bytes.size(), "two digits per byte");
  if (pureHex) {
    std::string upper(text);
    for (char &c : upper)
      if (c >= 'a' && c <= 'f')
        c = static_cast<char>(c - 'a' + 'A');
    check(hex == upper, "pure hex text does not come back upper-cased");
  }

  // The raw input as received bytes: written as hex and read back.
  const std::string written = telvaro::BytesToHexText({data, size});
  check(written.size() == 2 * size, "two digits per received byte");
  for (char c : written)
    check((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'), "not an upper-case hex digit");
  check(telvaro::FrameBytes(written) == std::vector<uint8_t>(data, data + size),
        "hex text does not read back to its bytes");
  return 0;
}
