// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace telvaro {

// MODBUS RTU requests (hex text without the CRC) from the operator's choices: a station number
// (decimal text, at most 255; empty means 0), a register in SCADA notation (area digit, then the
// register number counted from 1 in the last four characters: "40001" is holding register 0), and
// the data-type and value-type list indexes as decimal texts ("-1" for none).

// A read request (functions 01 to 04), or the empty text when no rule applies or the station or
// register cannot form a request.
std::string BuildReadRequest(std::string_view station, std::string_view registerText,
                             std::string_view dataType, std::string_view valueType);

// A read request for `count` consecutive values of the type from the register on (count times
// the registers one value takes, or count bits), empty as BuildReadRequest is.
std::string BuildBlockReadRequest(std::string_view station, std::string_view registerText,
                                  std::string_view dataType, std::string_view valueType, int count);
// The register of the value at `index` of such a read, in the same notation: "40001" and two
// registers a value give "40003" for index 1. Empty when the text is no register.
std::string RegisterAt(std::string_view registerText, std::string_view dataType,
                       std::string_view valueType, int index);

// A write request (functions 05, 06 and 10), the empty text when no rule applies, or
// "写入值错误" (in code page 936) when the value is out of range for the value type or cannot be
// encoded.
std::string BuildWriteRequest(std::string_view station, std::string_view registerText,
                              std::string_view dataType, std::string_view valueType,
                              std::string_view value);

} // namespace telvaro
