#include "ui/main_window.h"

#include <QApplication>

int main(int argc, char *argv[]) {
  QApplication application(argc, argv);
  telvaro::MainWindow window(QCoreApplication::applicationDirPath());
  window.show();
  return QApplication::exec();
}
