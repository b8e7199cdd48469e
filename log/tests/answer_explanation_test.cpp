#include "frame/codepage.h"
#include "log/answer_explanation.h"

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
      {kReadRequest, "0103", "CRC校验错误"},
      {kReadRequest, "FFFF", "CRC校验错误"},
      {kReadRequest, "01", "CRC校验错误"},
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
    EXPECT_EQ(Cp936ToUtf8(ExplainAnswer(c.request, c.answer)), c.note) << c.answer;
}

} // namespace
} // namespace telvaro
