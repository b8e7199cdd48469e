// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/arguments.h"
#include "scripts/poll_csv.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace telvaro {

// One value of a result: a UTF-8 text, a whole number or a truth value.
using OutputValue = std::variant<std::string, int64_t, bool>;

// One result, its values in the order of the writer's keys.
using OutputRow = std::vector<OutputValue>;

// Writes one result per exchange to standard output, in one of the three formats. Every row is
// flushed as it is written, so that a reader of a pipe sees each result when it is made.
class OutputWriter {
public:
  virtual ~OutputWriter() = default;
  virtual void write(const OutputRow &row) = 0;
};

// csv and text write their header row at once, so that a run without results still names its
// columns; jsonl writes nothing until the first result.
std::unique_ptr<OutputWriter> MakeOutputWriter(OutputFormat format, std::vector<std::string> keys,
                                               std::ostream &out);

// How many columns a UTF-8 text takes on a terminal: two for East Asian wide characters, one for
// any other character.
size_t DisplayWidth(std::string_view utf8);

} // namespace telvaro
