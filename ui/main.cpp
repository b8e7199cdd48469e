#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[]) {
  QApplication application(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Telvaro"));
  window.setGeometry(50, 50, 908, 668);
  window.show();
  return application.exec();
}
