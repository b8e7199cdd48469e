// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run_directory.h"
#include "cli/arguments.h"
#include "cli/cli_run.h"
#include "frame/codepage.h"
#include "lines/socket_io.h"

#include <QCoreApplication>

#include <iostream>

int main(int argc, char *argv[]) {
  // A server line holds a descriptor per device that dials in.
  telvaro::RaiseOpenFileLimit();
  QCoreApplication application(argc, argv);
  const telvaro::ParsedArguments parsed = telvaro::ParseArguments(QCoreApplication::arguments());
  switch (parsed.outcome) {
  case telvaro::ParsedArguments::Outcome::Help:
    std::cout << telvaro::HelpText();
    return telvaro::kExitAllAnswered;
  case telvaro::ParsedArguments::Outcome::Version:
    std::cout << "telvaro-cli " TELVARO_VERSION "\n";
    return telvaro::kExitAllAnswered;
  case telvaro::ParsedArguments::Outcome::UsageError:
    std::cerr << "telvaro-cli: " << parsed.error << "\n";
    return telvaro::kExitUsage;
  case telvaro::ParsedArguments::Outcome::Run:
    break;
  }
  // The window's rule and preparation, the given folder's bytes as the system passed them.
  const auto runDirectory = [argc, argv] {
    const telvaro::RunDirectory chosen =
        telvaro::PrepareProgramRunDirectory(telvaro::RunDirectoryArgument(argc, argv));
    // Not fatal: the folder is still used, and what fails with it is told when it happens.
    if (!chosen.problem.empty())
      std::cerr << telvaro::Cp936ToUtf8(chosen.problem) << '\n';
    return chosen.path;
  };
  return telvaro::RunCommand(parsed.options, runDirectory, std::cout, std::cerr);
}
