// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/codepage.h"
#include "frame/requests.h"

#include <gtest/gtest.h>

namespace telvaro {
namespace {

// Checks the hex command texts built for reading and writing registers and bits, before any CRC or
// other framing is added. The first digit of the register text selects the area and with it the
// function code, the remaining digits less one give the address, and the data and value types
// decide the count and the form of the data. Empty text means that no request can be built; a
// refused write value gives a message instead.
struct ReadCase {
  const char *station;
  const char *reg;
  const char *dataType;
  const char *valueType;
  const char *expected;
};

// "49999" is area 4, function 03, address 9999 - 1 = 9998 = 0x270E. Value types 0 and 1 ask for
// one register, the 32-bit types for two. Registers need data type "0" and bits "1"; a mismatch
// gives empty text. An empty station counts as 00, but 256 is refused because it does not fit one
// byte.
TEST(BuildReadRequest, FollowsTheAreaAndTypeRules) {
  const ReadCase cases[] = {
      {"1", "40001", "0", "0", "010300000001"},
      {"1", "30011", "0", "6", "0104000A0002"},
      {"17", "00003", "1", "-1", "110100020001"},
      {"254", "10004", "1", "3", "FE0200030001"},
      {"1", "400001", "0", "1", "010300000001"},
      {"1", "49999", "0", "0", "0103270E0001"},
      {"", "40001", "0", "0", "000300000001"},
      {"255", "40001", "0", "7", "FF0300000002"},
      {"１", "40001", "0", "0", "010300000001"},
      // No rule applies.
      {"1", "40001", "0", "-1", ""},
      {"1", "40001", "1", "0", ""},
      {"1", "00001", "0", "0", ""},
      {"1", "20001", "0", "0", ""},
      {"1", "40001", "-1", "0", ""},
      {"1", "", "0", "0", ""},
      // Fields that would be malformed are refused rather than sent.
      {"1", "40000", "0", "0", ""},
      {"1", "4ABCD", "0", "0", ""},
      {"256", "40001", "0", "0", ""},
      {"x", "40001", "0", "0", ""},
      {"-1", "40001", "0", "0", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(BuildReadRequest(Utf8ToCp936(c.station), c.reg, c.dataType, c.valueType), c.expected)
        << c.station << " " << c.reg << " " << c.dataType << " " << c.valueType;
}

struct WriteCase {
  const char *reg;
  const char *dataType;
  const char *valueType;
  const char *value;
  const char *expected; // UTF-8
};

// 16-bit values use function 06. 32-bit values use function 10 with two registers and a byte count
// of 04: 12.3 to "40011" as type 7 gives address 000A and data CCCD4144. For bits, "1" is sent as
// FF00 and "0" as 0000, and the text must match exactly, so " 1" gives nothing. "65535.00000001"
// is within the limit's tolerance but is still refused, as it is not plain digits.
TEST(BuildWriteRequest, FollowsTheAreaTypeAndRangeRules) {
  const WriteCase cases[] = {
      {"40001", "0", "0", "100", "010600000064"},
      {"40001", "0", "1", "-1", "01060000FFFF"},
      {"40001", "0", "2", "123456", "011000000002040001E240"},
      {"40011", "0", "7", "12.3", "0110000A000204CCCD4144"},
      {"40001", "0", "4", "-2147483646",
       "01100000000204"
       "80000002"},
      {"40001", "0", "7", "1e39",
       "01100000000204"
       "00007F80"},
      {"40001", "0", "3", "4294967295", "01100000000204FFFFFFFF"},
      {"00001", "1", "-1", "1", "01050000FF00"},
      {"00001", "1", "-1", "0", "010500000000"},
      {"40001", "0", "0", "65535.00000001", "写入值错误"},
      {"40001", "0", "0", "65536", "写入值错误"},
      {"40001", "0", "0", "-1", "写入值错误"},
      {"40001", "0", "1", "32768", "写入值错误"},
      {"40001", "0", "2", "2147483648", "写入值错误"},
      {"40001", "0", "4", "-2147483647", "写入值错误"},
      {"40001", "0", "6", "1e39", "写入值错误"},
      // In range, but not a plain run of digits: never a message inside a request.
      {"40001", "0", "0", "12.5", "写入值错误"},
      {"40001", "0", "2", "+5", "写入值错误"},
      // No rule applies.
      {"30001", "0", "0", "1", ""},
      {"10001", "1", "-1", "1", ""},
      {"00001", "1", "-1", "2", ""},
      {"00001", "1", "-1", " 1", ""},
      {"40001", "0", "-1", "1", ""},
      {"40000", "0", "0", "1", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(BuildWriteRequest("1", c.reg, c.dataType, c.valueType, c.value),
              Utf8ToCp936(c.expected))
        << c.reg << " " << c.valueType << " " << c.value;
}

// The count is in values, while the request counts registers: 62 values of a 32-bit type need 124,
// which is 0x7C. Bits are counted one for one, so 2000 gives 0x07D0.
TEST(BuildBlockReadRequest, AsksForEveryRegisterOrBitOfTheValues) {
  const struct {
    const char *registerText;
    const char *dataType;
    const char *valueType;
    int count;
    const char *request;
    const char *lastRegister; // of the last value
  } cases[] = {
      {"40001", "0", "0", 10, "01030000000A", "40010"},
      {"40011", "0", "6", 3, "0103000A0006", "40015"},
      {"30001", "0", "3", 62,
       "0104000000"
       "7C",
       "30123"},
      {"00001", "1", "-1", 2000, "0101000007D0", "02000"},
      {"10005", "1", "-1", 9, "010200040009", "10013"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(BuildBlockReadRequest("1", c.registerText, c.dataType, c.valueType, c.count),
              c.request)
        << c.registerText;
    // RegisterAt takes an index from 0, so the last of three two-register values from 40011 is at
    // 40011 + 2 * 2 = 40015. Leading zeros are kept, as in "02000".
    EXPECT_EQ(RegisterAt(c.registerText, c.dataType, c.valueType, c.count - 1), c.lastRegister)
        << c.registerText;
  }
  // A count of zero or an unknown area gives empty text, the same answer as for a single read that
  // no rule covers.
  EXPECT_EQ(BuildBlockReadRequest("1", "40001", "0", "0", 0), "");
  EXPECT_EQ(BuildBlockReadRequest("1", "50001", "0", "0", 2), "");
}

} // namespace
} // namespace telvaro
