// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/arguments.h"

#include <filesystem>
#include <functional>
#include <ostream>

namespace telvaro {

// The program's exit statuses.
enum CliExit : int {
  kExitAllAnswered = 0,
  kExitSomeFailed = 1,
  kExitUsage = 2,
  kExitLineFailed = 3,
};

// Prepares the run directory and returns it; asked only by what needs setup.ini or the scripts.
using RunDirectoryFinder = std::function<std::filesystem::path()>;

// Runs one command: crc and convert at once; send, read, write and poll on the line the options
// name, opened for the run and closed at its end. Results go to `out`, reasons and notes to
// `err` (UTF-8). Returns the exit status.
int RunCommand(const CliOptions &options, const RunDirectoryFinder &runDirectory, std::ostream &out,
               std::ostream &err);

} // namespace telvaro
