// SPDX-License-Identifier: GPL-3.0-or-later
// The log view's context menu, its file switch and saving, on the real window.
#include "frame/codepage.h"
#include "log/traffic_log.h"
#include "ui/tests/window_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

#include <ctime>

namespace telvaro {
namespace {

std::chrono::system_clock::time_point localTime(int year, int month, int day, int hour, int minute,
                                                int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

QString readUtf8(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                        : QStringLiteral("<none>");
}

class LogMenuTest : public WindowTest {
protected:
  std::chrono::system_clock::time_point now = localTime(2024, 2, 28, 9, 5, 7);

  void SetUp() override {
    WindowTest::SetUp();
    openWithClock();
  }

  // The window on this run directory, with the test's clock and the log's data, sent lines and hex
  // display on, without the time, type and length fields.
  void openWithClock() {
    window = std::make_unique<MainWindow>(runPath(), nullptr, [this] { return now; });
    window->show();
    for (const char *name : {"CheckBox_ShowData", "CheckBox_ShowSent", "CheckBox_HexDisplay"})
      control<QCheckBox>(name)->setChecked(true);
  }

  QsciScintilla *view() const { return control<QsciScintilla>("CodeStyleEdit_Log"); }
  QString path(const QString &relative) const {
    return QDir(runDirectory.path()).filePath(relative);
  }
  QString setupIni() const {
    QFile file(path("setup.ini"));
    return file.open(QIODevice::ReadOnly)
               ? QString::fromStdString(Cp936ToUtf8(file.readAll().toStdString()))
               : QString();
  }

  // Opens the context menu as a right click on the log does.
  QMenu *openMenu() const {
    const QPoint at(20, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view()->viewport(), &event);
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
  }
  static QAction *item(QMenu *menu, const QString &text) {
    for (QAction *action : menu->actions())
      if (action->text() == text)
        return action;
    ADD_FAILURE() << text.toStdString();
    return nullptr;
  }
  // Chooses an item of the context menu with the mouse.
  void choose(const QString &text) {
    QMenu *menu = openMenu();
    ASSERT_NE(menu, nullptr);
    QAction *action = item(menu, text);
    ASSERT_NE(action, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
  }

  void recordExchange() {
    window->trafficLog().record(LogDirection::Sent, "010300000001840A", LineKind::TcpClient);
    window->trafficLog().record(LogDirection::Received, "018302C0F1", LineKind::TcpClient,
                                "010300000001840A");
  }

  // Runs `action`, which must open the save dialog; `answer` then fills it in and closes it (its
  // accept() is reached through QDialog, where it is public). Gives the file the dialog proposed.
  template <typename Action, typename Answer>
  QString answerSaveDialog(Action action, Answer answer) {
    QString proposed;
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
      if (!dialog)
        return;
      watcher.stop();
      proposed = dialog->selectedFiles().value(0);
      answer(*dialog);
    });
    watcher.start();
    action();
    return proposed;
  }
};

TEST_F(LogMenuTest, OffersItsItemsAndTheyActOnTheView) {
  recordExchange();
  const QString text = view()->text();
  ASSERT_EQ(text, ">>>01 03 00 00 00 01 84 0A\r\n<<<01 83 02 C0 F1\r\n");

  QMenu *menu = openMenu();
  ASSERT_NE(menu, nullptr);
  QStringList items;
  for (QAction *action : menu->actions())
    if (!action->isSeparator())
      items << action->text();
  EXPECT_EQ(items, (QStringList{"复制", "全选", "保存日志...", "记录到文件", "清空"}));
  EXPECT_FALSE(item(menu, "复制")->isEnabled()) << "nothing is selected";
  EXPECT_TRUE(item(menu, "记录到文件")->isCheckable());
  EXPECT_FALSE(item(menu, "记录到文件")->isChecked());
  menu->close();

  choose("全选");
  EXPECT_EQ(view()->selectedText(), text);
  QApplication::clipboard()->clear();
  menu = openMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(item(menu, "复制")->isEnabled());
  menu->close();
  choose("复制");
  EXPECT_EQ(QApplication::clipboard()->text(), text) << "the note below the answer is not copied";

  choose("清空");
  EXPECT_EQ(view()->text(), "");
  EXPECT_EQ(control<QTreeWidget>("ListView_LineStatus")->topLevelItem(2)->text(1), "8")
      << "clearing keeps the counters";
}

TEST_F(LogMenuTest, TheFileSwitchIsRememberedAndWritesTheDaysFile) {
  const QString dayFile = path("log/telvaro-2024-02-28.log");
  window->trafficLog().appendLine("before");
  choose("记录到文件");
  EXPECT_TRUE(setupIni().contains("记录到文件=真")) << setupIni().toStdString();
  recordExchange();
  choose("记录到文件");
  EXPECT_TRUE(setupIni().contains("记录到文件=假"));
  window->trafficLog().appendLine("after");
  EXPECT_EQ(readUtf8(dayFile), ">>>01 03 00 00 00 01 84 0A\r\n<<<01 83 02 C0 F1\r\n");

  // Back on after a restart when it was left on.
  choose("记录到文件");
  openWithClock();
  QMenu *menu = openMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(item(menu, "记录到文件")->isChecked());
  menu->close();
  window->trafficLog().appendLine("again");
  EXPECT_TRUE(readUtf8(dayFile).endsWith("\r\nagain\r\n"));
}

TEST_F(LogMenuTest, AFileThatCannotBeWrittenTurnsTheSwitchOffAndSaysWhyOnce) {
  QFile blocker(path("log"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  writeSetupIni(QByteArray::fromStdString(Utf8ToCp936("[数据接收]\r\n记录到文件=真\r\n")));
  openWithClock();
  recordExchange();
  recordExchange();
  const QStringList lines = view()->text().split("\r\n");
  ASSERT_EQ(lines.size(), 6) << view()->text().toStdString();
  EXPECT_TRUE(lines[1].startsWith("无法写入日志文件: " + path("log"))) << lines[1].toStdString();
  EXPECT_EQ(lines[2], "<<<01 83 02 C0 F1");
  EXPECT_EQ(lines[4], "<<<01 83 02 C0 F1");
  QMenu *menu = openMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(item(menu, "记录到文件")->isChecked());
  menu->close();
  // The operator's choice stays: the next start tries the file again.
  EXPECT_TRUE(setupIni().contains("记录到文件=真")) << setupIni().toStdString();
}

// The days to keep are read at start and old day files go as the window opens, whether or not
// the log is written to a file this time. Today is 2024-02-28.
TEST_F(LogMenuTest, TheWindowSweepsDayFilesOlderThanTheDaysToKeepAtStart) {
  window.reset();
  writeSetupIni(QByteArray::fromStdString(Utf8ToCp936("[数据接收]\r\n日志保留天数=3\r\n")));
  QDir(runDirectory.path()).mkdir("log");
  const QStringList days = {"telvaro-2024-02-25.log", "telvaro-2024-02-24.log",
                            "telvaro-2023-12-31.log"};
  for (const QString &day : days) {
    QFile file(path("log/" + day));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  openWithClock();
  EXPECT_TRUE(QFile::exists(path("log/telvaro-2024-02-25.log"))) << "three days ago stays";
  EXPECT_FALSE(QFile::exists(path("log/telvaro-2024-02-24.log")));
  EXPECT_FALSE(QFile::exists(path("log/telvaro-2023-12-31.log")));
}

TEST_F(LogMenuTest, SaveWritesWhatTheViewHoldsAndSaysWhyItFailed) {
  recordExchange();
  window->trafficLog().record(LogDirection::NoAnswer, "", LineKind::Serial);
  const QString proposed =
      answerSaveDialog([&] { choose("保存日志..."); },
                       [](QFileDialog &dialog) { static_cast<QDialog &>(dialog).accept(); });
  EXPECT_EQ(proposed, path("telvaro-20240228-090507.log"));
  EXPECT_EQ(readUtf8(proposed), ">>>01 03 00 00 00 01 84 0A\r\n<<<01 83 02 C0 F1\r\n<<<无应答\r\n");

  // A name below a file, not a folder, cannot be written.
  QFile blocker(path("blocker"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QString impossible = path("blocker/saved.log");
  Message message;
  answerSaveDialog([&] { message = answerMessage([&] { choose("保存日志..."); }); },
                   [&](QFileDialog &dialog) {
                     dialog.selectFile(impossible);
                     if (dialog.selectedFiles().value(0) == impossible)
                       static_cast<QDialog &>(dialog).accept();
                     else
                       dialog.reject();
                   });
  EXPECT_EQ(message.caption, "错误提示");
  EXPECT_TRUE(message.text.startsWith("保存日志失败：")) << message.text.toStdString();
  EXPECT_GT(message.text.size(), QString("保存日志失败：").size()) << "the reason is given";
  EXPECT_EQ(message.icon, QMessageBox::Critical);
}

} // namespace
} // namespace telvaro
