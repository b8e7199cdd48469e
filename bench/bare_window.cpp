// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick of bench/startup.sh: a bare Qt Widgets main window of Telvaro's size with one
// Chinese label, so that the cost of Qt and of loading a CJK font is the same on both sides.
// Built by the script with g++ alone; "--ascii" leaves the Chinese out.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include <cstring>

int main(int argc, char *argv[]) {
  QApplication application(argc, argv);
  const bool ascii = argc > 1 && std::strcmp(argv[1], "--ascii") == 0;
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("TelvaroBare"));
  window.setGeometry(50, 50, 908, 668);
  window.setCentralWidget(new QLabel(ascii ? QStringLiteral("Send") : QStringLiteral("发送命令")));
  window.show();
  return QApplication::exec();
}
