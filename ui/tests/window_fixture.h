// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/main_window.h"
#include "ui/system_text.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

// Failure messages show texts as text.
inline void PrintTo(const QString &text, std::ostream *out) {
  *out << '"' << text.toStdString() << '"';
}

namespace telvaro {

// A main window on a fresh run directory of its own, and helpers to reach its controls by name and
// to answer its message boxes.
class WindowTest : public ::testing::Test {
protected:
  QTemporaryDir runDirectory;
  std::unique_ptr<MainWindow> window;

  void SetUp() override {
    ASSERT_TRUE(runDirectory.isValid());
    watchForUnexpectedMessages();
    openWindow();
  }

  void openWindow() {
    window = std::make_unique<MainWindow>(runPath());
    window->show();
  }

  std::filesystem::path runPath() const { return toNativePath(runDirectory.path()); }

  template <typename T> T *control(const char *name) const {
    T *found = window->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  struct Message {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
  };

  // Runs `action`, which must open a message box, and returns the box's caption, text and icon
  // after pressing its OK button. The box is looked for until it shows: the action may serve
  // events (a connect, a wait) before it opens it.
  template <typename Action> Message answerMessage(Action action) {
    Message seen;
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&seen, &watcher] {
      auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
      if (!box)
        return;
      seen = {box->windowTitle(), box->text(), box->icon()};
      watcher.stop();
      box->accept();
    });
    watcher.start();
    answering_ = true;
    action();
    answering_ = false;
    return seen;
  }

  // A message box nobody expects (a port that failed to open in a test's set-up) would wait for
  // a click until the test run's time limit; it fails the test and is closed at once instead.
  void watchForUnexpectedMessages() {
    QObject::connect(&unexpectedMessages_, &QTimer::timeout, [this] {
      auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
      if (!box || answering_)
        return;
      ADD_FAILURE() << "unexpected message box: " << box->windowTitle().toStdString() << ": "
                    << box->text().toStdString();
      box->reject();
    });
    unexpectedMessages_.start(50);
  }

  void writeSetupIni(const QByteArray &cp936) const {
    QFile file(QDir(runDirectory.path()).filePath(QStringLiteral("setup.ini")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(cp936);
  }

  // Set while a test answers message boxes itself.
  bool answering_ = false;

private:
  QTimer unexpectedMessages_;
};

} // namespace telvaro
