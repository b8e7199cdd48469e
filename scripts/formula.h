// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace telvaro {

// Applies a script's formula to a value read from a device. A formula is one step between the
// value ("%s") and a constant: "%s+10", "%s-10", "%s*10", "%s/10", "%s%10". The first of those
// operators that occurs anywhere in the formula is applied, with the number read from the formula's
// fourth byte on; the result has at most 13 significant digits. A formula with none of them (also
// the empty text and the absent marker) returns the value unchanged, byte for byte. Division and
// remainder by zero give "inf", "-inf" or "nan".
std::string applyFormula(std::string_view value, std::string_view formula);

} // namespace telvaro
