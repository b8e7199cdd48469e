#include "cli/arguments.h"
#include "cli/cli_run.h"
#include "cli/run_directory.h"

#include <QCoreApplication>

#include <iostream>

int main(int argc, char *argv[]) {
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
  return telvaro::RunCommand(parsed.options, telvaro::DefaultRunDirectory(), std::cout, std::cerr);
}
