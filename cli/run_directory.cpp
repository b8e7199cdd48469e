#include "cli/run_directory.h"

#include "app/run_directory.h"
#include "frame/codepage.h"

#include <QCoreApplication>

#include <iostream>

namespace telvaro {

namespace {

std::filesystem::path environmentPath(const char *name) {
  return std::filesystem::path(qgetenv(name).toStdString());
}

} // namespace

std::string DefaultRunDirectory() {
  const RunDirectory runDirectory =
      PrepareRunDirectory({.programFolder = QCoreApplication::applicationDirPath().toStdString(),
                           .given = {},
                           .dataHome = environmentPath("XDG_DATA_HOME"),
                           .home = environmentPath("HOME")});
  // Not fatal: the folder is still used, and what fails with it is told when it happens.
  if (!runDirectory.problem.empty())
    std::cerr << Cp936ToUtf8(runDirectory.problem) << '\n';
  return runDirectory.path.string();
}

} // namespace telvaro
