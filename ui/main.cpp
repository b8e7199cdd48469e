#include "app/run_directory.h"
#include "log/traffic_log.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QCommandLineParser>

namespace {

std::filesystem::path environmentPath(const char *name) {
  return std::filesystem::path(qgetenv(name).toStdString());
}

} // namespace

int main(int argc, char *argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("telvaro"));
  QApplication::setApplicationVersion(QStringLiteral(TELVARO_VERSION));
  // Lets the desktop match the window to telvaro.desktop and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("telvaro"));

  QCommandLineParser arguments;
  arguments.setApplicationDescription(QStringLiteral("Tests and polls MODBUS RTU devices."));
  arguments.addHelpOption();
  arguments.addVersionOption();
  const QCommandLineOption runDirectoryOption(
      QStringLiteral("run-directory"),
      QStringLiteral("Keep setup.ini and the script folder in <dir>."), QStringLiteral("dir"));
  arguments.addOption(runDirectoryOption);
  arguments.process(application);

  const telvaro::RunDirectory runDirectory = telvaro::PrepareRunDirectory(
      {.programFolder = QCoreApplication::applicationDirPath().toStdString(),
       .given = arguments.value(runDirectoryOption).toStdString(),
       .dataHome = environmentPath("XDG_DATA_HOME"),
       .home = environmentPath("HOME")});

  telvaro::MainWindow window(QString::fromStdString(runDirectory.path.string()));
  if (!runDirectory.problem.empty())
    window.trafficLog().appendLine(runDirectory.problem);
  window.show();
  return QApplication::exec();
}
