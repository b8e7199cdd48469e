// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run_directory.h"
#include "lines/socket_io.h"
#include "log/traffic_log.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char *argv[]) {
  // A server line holds a descriptor per device that dials in.
  telvaro::RaiseOpenFileLimit();
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("telvaro"));
  QApplication::setApplicationVersion(QStringLiteral(TELVARO_VERSION));
  // Lets the desktop match the window to telvaro.desktop and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("telvaro"));

  QCommandLineParser arguments;
  arguments.setApplicationDescription(QStringLiteral("Tests and polls MODBUS RTU devices."));
  arguments.addHelpOption();
  arguments.addVersionOption();
  arguments.addOption(QCommandLineOption(
      QStringLiteral("run-directory"),
      QStringLiteral("Keep setup.ini and the script folder in <dir>."), QStringLiteral("dir")));
  arguments.process(application);

  // The folder is taken from the arguments as bytes: the parser's text would lose a name that is
  // not in the locale's encoding.
  const telvaro::RunDirectory runDirectory =
      telvaro::PrepareProgramRunDirectory(telvaro::RunDirectoryArgument(argc, argv));

  telvaro::MainWindow window(runDirectory.path);
  if (!runDirectory.problem.empty())
    window.trafficLog().appendLine(runDirectory.problem);
  window.show();
  return QApplication::exec();
}
