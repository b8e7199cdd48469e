#include "cli/run_directory.h"

#include <QCoreApplication>

namespace telvaro {

std::string DefaultRunDirectory() {
  return QCoreApplication::applicationDirPath().toUtf8().toStdString();
}

} // namespace telvaro
