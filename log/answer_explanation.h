#pragma once

#include <string>
#include <string_view>

namespace telvaro {

// What a received answer means when it is not a plain good answer, in words for the operator (code
// page 936), one finding per line; empty for a good answer. `answer` is the received hex text,
// `request` the frame sent before it (with its CRC), or empty when it is not known.
// - a wrong or missing CRC: "CRC校验错误" (nothing else is said of bytes that may be damaged);
// - another station than the one asked: "站号不符: 请求 01, 应答 02";
// - an exception answer: "异常应答: 功能码 03, 异常码 02 非法数据地址".
std::string ExplainAnswer(std::string_view request, std::string_view answer);

} // namespace telvaro
