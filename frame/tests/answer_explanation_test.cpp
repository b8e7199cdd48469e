// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/answers.h"
#include "frame/codepage.h"

#include <gtest/gtest.h>

namespace telvaro {
namespace {

// Frames and their CRCs computed with an independent CRC-16/MODBUS routine.
constexpr const char *kReadRequest = "010300000001840A";

TEST(ExplainAnswer, SaysWhatAnAnswerThatIsNotAPlainGoodOneMeans) {
  const struct {
    const char *request;
    const char *answer;
    const char *note; // UTF-8; empty: no note
  } cases[] = {
      // Every exception code with a standard name, and codes without one.
      {kReadRequest, "01830180F0", "异常应答: 功能码 03, 异常码 01 非法功能"},
      {kReadRequest, "018302C0F1", "异常应答: 功能码 03, 异常码 02 非法数据地址"},
      {kReadRequest, "0183030131", "异常应答: 功能码 03, 异常码 03 非法数据值"},
      {kReadRequest, "01830440F3", "异常应答: 功能码 03, 异常码 04 从站设备故障"},
      {kReadRequest, "0183058133", "异常应答: 功能码 03, 异常码 05 确认"},
      {kReadRequest, "018306C132", "异常应答: 功能码 03, 异常码 06 从站设备忙"},
      {kReadRequest, "01830840F6", "异常应答: 功能码 03, 异常码 08 存储奇偶性差错"},
      {kReadRequest, "01830AC137", "异常应答: 功能码 03, 异常码 0A 网关路径不可用"},
      {kReadRequest, "01830B00F7", "异常应答: 功能码 03, 异常码 0B 网关目标设备无响应"},
      {kReadRequest, "01830700F2", "异常应答: 功能码 03, 异常码 07"},
      {kReadRequest, "0183FF0170", "异常应答: 功能码 03, 异常码 FF"},
      {"0110000A000204CCCD4144", "019002CDC1", "异常应答: 功能码 10, 异常码 02 非法数据地址"},
      {kReadRequest, "018302c0f1", "异常应答: 功能码 03, 异常码 02 非法数据地址"},
      // Wrong CRCs, also on an exception answer and on bytes too few to hold a CRC at all.
      {kReadRequest, "010302007BF868", "CRC校验错误"},
      {kReadRequest, "018302C0F2", "CRC校验错误"},
      {kReadRequest, "FFFF", "CRC校验错误"},
      {kReadRequest, "01", "CRC校验错误"},
      // The start of an answer whose length is known: cut short, not spoiled.
      {kReadRequest, "0103", "应答不完整（收到 2 字节，应为 7 字节）"},
      {kReadRequest, "01030200", "应答不完整（收到 4 字节，应为 7 字节）"},
      {"0106000AFFFFA878", "0106000A", "应答不完整（收到 4 字节，应为 8 字节）"},
      // Another station than the one asked; when it also sends an exception, both are said.
      {kReadRequest, "02030200013D84", "站号不符: 请求 01, 应答 02"},
      {"0F0300000001", "02030200013D84", "站号不符: 请求 0F, 应答 02"},
      {kReadRequest, "02830230F1",
       "站号不符: 请求 01, 应答 02\n异常应答: 功能码 03, 异常码 02 非法数据地址"},
      // Good answers, an unknown request and nothing received say nothing.
      {kReadRequest, "010302007BF867", ""},
      {"0106000A0001", "0106000A00016808", ""},
      {"", "02030200013D84", ""},
      {kReadRequest, "", ""},
      // Function code with the high bit set but not five bytes long: not an exception answer.
      {kReadRequest,
       "01830202"
       "7091",
       ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Cp936ToUtf8(ExplainAnswer(Framing::Rtu, c.request, c.answer)), c.note) << c.answer;
}

// Frames of the other framings as the bytes on the wire; the ASCII ones are the characters'
// codes. LRCs from an independent routine.
TEST(ExplainAnswer, SpeaksOfEachFramingsOwnFaults) {
  const struct {
    Framing framing;
    const char *request;
    const char *answer;
    const char *note;
  } cases[] = {
      {Framing::ModbusTcp, "000100000006010300000001", "0001000000050103020000", ""},
      {Framing::ModbusTcp, "000100000006010300000001", "0000000000050103020000",
       "事务号不符: 请求 0001, 应答 0000（迟到或外来的应答）"},
      {Framing::ModbusTcp, "000100000006010300000001", "000100000003018301",
       "异常应答: 功能码 03, 异常码 01 非法功能"},
      {Framing::ModbusTcp, "000100000006010300000001", "0001000000050203020000",
       "站号不符: 请求 01, 应答 02"},
      {Framing::ModbusTcp, "000100000006010300000001", "00010000000501030200",
       "应答不完整（收到 10 字节，应为 11 字节）"},
      {Framing::ModbusTcp, "000100000006010300000001", "00010000FFFF0103020000", "报文头错误"},
      {Framing::ModbusTcp, "", "0001000100050103020000", "报文头错误"},
      // ":0103020000FA", the same with a wrong LRC, and a frame without its colon.
      {Framing::Ascii, "3A30313033303030303030303146420D0A", "3A3031303330323030303046410D0A", ""},
      {Framing::Ascii, "3A30313033303030303030303146420D0A", "3A3031303330323030303046420D0A",
       "LRC校验错误"},
      {Framing::Ascii, "", "3031303330323030303046410D0A", "帧格式错误"},
      {Framing::Ascii, "3A30313033303030303030303146420D0A", "3A303130333032",
       "应答不完整（收到 7 字节，应为 15 字节）"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Cp936ToUtf8(ExplainAnswer(c.framing, c.request, c.answer)), c.note) << c.answer;
}

} // namespace
} // namespace telvaro
