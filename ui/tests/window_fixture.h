#pragma once

#include "ui/main_window.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace telvaro {

// A main window on a fresh run directory of its own, and helpers to reach its controls by name and
// to answer its message boxes.
class WindowTest : public ::testing::Test {
protected:
  QTemporaryDir runDirectory;
  std::unique_ptr<MainWindow> window;

  void SetUp() override {
    ASSERT_TRUE(runDirectory.isValid());
    openWindow();
  }

  void openWindow() {
    window = std::make_unique<MainWindow>(runDirectory.path());
    window->show();
  }

  template <typename T> T *control(const char *name) const {
    T *found = window->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  // Runs `action`, which must open a message box, and returns the box's caption and text after
  // pressing its OK button.
  template <typename Action> std::pair<QString, QString> answerMessage(Action action) {
    std::pair<QString, QString> seen;
    QTimer::singleShot(0, [&seen] {
      auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
      if (!box)
        return;
      seen = {box->windowTitle(), box->text()};
      box->accept();
    });
    action();
    return seen;
  }

  void writeSetupIni(const QByteArray &cp936) const {
    QFile file(QDir(runDirectory.path()).filePath(QStringLiteral("setup.ini")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(cp936);
  }
};

} // namespace telvaro
