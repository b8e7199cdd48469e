// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace telvaro {

// The decimal reading every box and file value goes through: full-width characters become ASCII,
// leading blanks are skipped, then an optional sign, digits with an optional decimal point and an
// optional exponent are read up to the first character that cannot continue the number. A text
// without a number reads as 0; a number beyond the double range reads as an infinity.
double ReadDecimal(std::string_view text);

// The integer reading: full-width characters become ASCII, leading blanks are skipped, then an
// optional sign and decimal digits are read; the value is taken modulo 2^32 as a signed integer.
// "12.7" reads as 12, "abc" as 0, "4294843840" as -123456.
int32_t ReadInteger(std::string_view text);

// Limits on values typed by the operator allow for this much rounding error.
inline constexpr double kLimitTolerance = 0.0000001;
inline bool IsAboveLimit(double value, double limit) { return value - limit > kLimitTolerance; }
inline bool IsBelowLimit(double value, double limit) { return limit - value > kLimitTolerance; }

// printf's "%.<precision>g" as the operator's tools have always shown it: at most `precision`
// significant digits rounded half away from zero, no trailing zeros, exponent form below 1e-4 or
// from 10^precision on with a signed exponent of at least three digits ("1e+006"). Infinities and
// NaN are written "inf", "-inf" and "nan".
std::string FormatGeneral(double value, int precision);

} // namespace telvaro
