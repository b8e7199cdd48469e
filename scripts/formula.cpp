// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripts/formula.h"

#include "frame/numbers.h"

#include <array>
#include <cmath>

namespace telvaro {

namespace {

enum class Operation { Add, Subtract, Multiply, Divide, Remainder };

struct Pattern {
  std::string_view text;
  Operation operation;
};

// Searched in this order; the first one found anywhere in the formula wins.
constexpr std::array<Pattern, 5> kPatterns = {{{"%s+", Operation::Add},
                                               {"%s-", Operation::Subtract},
                                               {"%s*", Operation::Multiply},
                                               {"%s/", Operation::Divide},
                                               {"%s%", Operation::Remainder}}};

double compute(Operation operation, double value, double operand) {
  switch (operation) {
  case Operation::Add:
    return value + operand;
  case Operation::Subtract:
    return value - operand;
  case Operation::Multiply:
    return value * operand;
  case Operation::Divide:
    return value / operand;
  case Operation::Remainder:
    return std::fmod(value, operand); // sign of the value; NaN for 0
  }
  return value;
}

} // namespace

std::string applyFormula(std::string_view value, std::string_view formula) {
  for (const Pattern &pattern : kPatterns) {
    if (formula.find(pattern.text) == std::string_view::npos)
      continue;
    // The operand always starts at the fourth byte, wherever the pattern stood.
    const double operand = ReadDecimal(formula.substr(3));
    return FormatGeneral(compute(pattern.operation, ReadDecimal(value), operand), 13);
  }
  return std::string(value);
}

} // namespace telvaro
