#pragma once

#include "cli/arguments.h"

#include <ostream>
#include <string>

namespace telvaro {

// The program's exit statuses.
enum CliExit : int {
  kExitAllAnswered = 0,
  kExitSomeFailed = 1,
  kExitUsage = 2,
  kExitLineFailed = 3,
};

// Runs one command: crc and convert at once; send, read, write and poll on the line the options
// name, opened for the run and closed at its end. Results go to `out`, reasons and notes to
// `err` (UTF-8). `defaultRunDirectory` stands in where --run-directory is not given. Returns the
// exit status.
int RunCommand(const CliOptions &options, const std::string &defaultRunDirectory, std::ostream &out,
               std::ostream &err);

} // namespace telvaro
