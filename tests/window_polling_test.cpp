// SPDX-License-Identifier: GPL-3.0-or-later
// Script polling in the main window over the TCP client line against pymodbus.
#include "frame/codepage.h"
#include "lines/pause.h"
#include "tests/support/peers.h"
#include "ui/script_window.h"
#include "ui/tests/window_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace telvaro {
namespace {

class WindowPollingTest : public WindowTest {
protected:
  void writeScript(const char *name, const char *jsonUtf8) const {
    QDir(runDirectory.path()).mkpath("script");
    QFile file(QDir(runDirectory.path()).filePath(QStringLiteral("script/%1.json").arg(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(Utf8ToCp936(jsonUtf8)));
  }
  // A script reading one holding register of station 1; with the fault device the register picks
  // how it answers.
  void writeReadScript(const char *name, const char *reg) const {
    writeScript(name,
                (std::string(R"({"站号":"0","数据类型":"0","寄存器":")") + reg +
                 R"(","数值类型":"0","小数位数":"假","读写":"1","上行公式":"","下发公式":""})")
                    .c_str());
  }
  void connectClient(uint16_t port, const char *timeout) {
    QTest::keyClicks(control<QLineEdit>("EditBox_Timeout"), timeout);
    QTest::keyClicks(control<QLineEdit>("EditBox_RemoteIp"), "127.0.0.1");
    QTest::keyClicks(control<QLineEdit>("EditBox_RemotePort"), QString::number(port));
    QTest::mouseClick(control<QPushButton>("Button_OpenClient"), Qt::LeftButton);
    ASSERT_EQ(control<QPushButton>("Button_OpenClient")->text(), "关闭");
    QTest::mouseClick(control<QAbstractButton>("RadioBox_TcpClient"), Qt::LeftButton);
  }
  QTreeWidgetItem *row(const char *name) const {
    const auto found = control<QTreeWidget>("ListView_Scripts")
                           ->findItems(QString::fromUtf8(name), Qt::MatchExactly, 0);
    return found.isEmpty() ? nullptr : found.front();
  }
};

TEST_F(WindowPollingTest, PollsEveryScriptAndShowsValuesFramesAndChecks) {
  auto device = StartModbusTcpDevice();
  ASSERT_TRUE(device);
  writeScript("scaled", R"({"站号":"0","数据类型":"0","寄存器":"40001","数值类型":"0",)"
                        R"("小数位数":"假","读写":"1","上行公式":"%s\/10","下发公式":""})");
  writeScript("float", R"({"站号":"0","数据类型":"0","寄存器":"40004","数值类型":"6",)"
                       R"("小数位数":"1","读写":"1","上行公式":"","下发公式":""})");
  writeScript("int32", R"({"站号":"0","数据类型":"0","寄存器":"40006","数值类型":"5",)"
                       R"("小数位数":"假","读写":"1","上行公式":"","下发公式":""})");
  writeScript("coil", R"({"站号":"0","数据类型":"1","寄存器":"00001","数值类型":"假",)"
                      R"("小数位数":"假","读写":"0","上行公式":"假","下发公式":"假"})");
  writeScript("silent", R"({"站号":"6","数据类型":"0","寄存器":"40001","数值类型":"0",)"
                        R"("小数位数":"假","读写":"1","上行公式":"%s+10","下发公式":""})");
  writeScript("broken", "{\"站号\":");
  openWindow();
  ASSERT_EQ(control<QTreeWidget>("ListView_Scripts")->topLevelItemCount(), 6);

  QTest::keyClicks(control<QLineEdit>("EditBox_Timeout"), "300");
  QTest::keyClicks(control<QLineEdit>("EditBox_RemoteIp"), "127.0.0.1");
  QTest::keyClicks(control<QLineEdit>("EditBox_RemotePort"), QString::number(device->port));
  QTest::mouseClick(control<QPushButton>("Button_OpenClient"), Qt::LeftButton);
  ASSERT_EQ(control<QPushButton>("Button_OpenClient")->text(), "关闭");
  QTest::mouseClick(control<QAbstractButton>("RadioBox_TcpClient"), Qt::LeftButton);

  QTest::mouseClick(control<QCheckBox>("CheckBox_ScriptPolling"), Qt::LeftButton);
  EXPECT_FALSE(control<QPushButton>("Button_NewScript")->isEnabled());
  EXPECT_FALSE(control<QCheckBox>("CheckBox_RepeatSend")->isEnabled());
  // The first pass starts a second after the box is ticked; a silent station waits its timeout.
  for (int waited = 0; waited < 10000 && row("broken")->text(1).isEmpty(); waited += 20)
    pauseServingMessages(20, PauseUnit::Milliseconds);

  EXPECT_EQ(row("scaled")->text(1), "12.3");
  EXPECT_EQ(row("scaled")->text(3), "010300000001840A");
  EXPECT_EQ(row("scaled")->text(4), "010302007BF867");
  EXPECT_EQ(row("float")->text(1), "12.3");
  EXPECT_EQ(row("int32")->text(1), "-123456");
  EXPECT_EQ(row("coil")->text(1), "1");
  EXPECT_EQ(row("silent")->text(1), "报文效验错误");
  EXPECT_EQ(row("silent")->text(3).left(2), "07");
  EXPECT_EQ(row("silent")->text(4), "");
  EXPECT_EQ(row("broken")->text(1), "报文效验错误");
  EXPECT_EQ(row("broken")->text(3), "") << "nothing is sent for a script that forms no request";

  QTest::mouseClick(control<QCheckBox>("CheckBox_ScriptPolling"), Qt::LeftButton);
  EXPECT_TRUE(control<QPushButton>("Button_NewScript")->isEnabled());
  EXPECT_TRUE(control<QCheckBox>("CheckBox_RepeatSend")->isEnabled());
}

// An answer that starts and never completes is shown in the answer column as far as it came, with
// the check it fails; silence leaves the column empty.
TEST_F(WindowPollingTest, AnAnswerCutShortIsShownWithItsCheckMessage) {
  auto device = StartFaultTcpDevice();
  ASSERT_TRUE(device);
  writeReadScript("half", "40007");  // the first 4 bytes of the answer, then nothing
  writeReadScript("short", "40017"); // 5 bytes, short of their byte count
  writeReadScript("silent", "40006");
  openWindow();
  connectClient(device->port, "200");
  QTest::mouseClick(control<QCheckBox>("CheckBox_ScriptPolling"), Qt::LeftButton);
  for (int waited = 0; waited < 10000 && row("silent")->text(3).isEmpty(); waited += 20)
    pauseServingMessages(20, PauseUnit::Milliseconds);
  QTest::mouseClick(control<QCheckBox>("CheckBox_ScriptPolling"), Qt::LeftButton);

  EXPECT_EQ(row("half")->text(1), "报文效验错误");
  EXPECT_EQ(row("half")->text(4), "01030200");
  EXPECT_EQ(row("short")->text(1), "报文效验错误");
  EXPECT_EQ(row("short")->text(4), "010302007B");
  EXPECT_EQ(row("silent")->text(1), "报文效验错误");
  EXPECT_EQ(row("silent")->text(3), "010300050001940B");
  EXPECT_EQ(row("silent")->text(4), "");
}

// Closing the window in the middle of a pass ends it: the exchange under way ends at once and no
// further frame goes out.
TEST_F(WindowPollingTest, ClosingTheWindowDuringAPassEndsIt) {
  auto device = StartFaultTcpDevice();
  ASSERT_TRUE(device);
  for (const char *name : {"a", "b", "c"})
    writeReadScript(name, "40006"); // a station that never answers
  openWindow();
  connectClient(device->port, "5000");

  QElapsedTimer sinceClose;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (!device->process->waitForLine("GOT", 0))
      return;
    watcher.stop();
    sinceClose.start();
    window->close();
  });
  watcher.start(1);
  QTest::mouseClick(control<QCheckBox>("CheckBox_ScriptPolling"), Qt::LeftButton);
  for (int waited = 0; waited < 10000 && !sinceClose.isValid(); waited += 20)
    pauseServingMessages(20, PauseUnit::Milliseconds);
  ASSERT_TRUE(sinceClose.isValid()) << "the first request never reached the device";
  EXPECT_LT(sinceClose.elapsed(), 2500) << "the pass went on after the window closed";
  EXPECT_FALSE(device->process->waitForLine("GOT", 500)) << "a frame went out after closing";
}

// Clicks `button`, which opens the script editor modally; once it shows, `fill` fills it, OK is
// clicked and the message the save gives is answered. Returns that message.
template <typename Fill> QString saveThroughEditor(QAbstractButton *button, Fill fill) {
  QString message;
  bool filled = false;
  QTimer driver;
  driver.setInterval(5);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    QWidget *modal = QApplication::activeModalWidget();
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
      message = box->text();
      driver.stop();
      box->accept();
      return;
    }
    auto *editor = qobject_cast<ScriptWindow *>(modal);
    if (!editor || filled)
      return;
    filled = true;
    fill(*editor);
    // Clicked from an event of its own: the message box it opens is answered by this timer, which
    // does not fire again while one of its own handlers runs.
    QTimer::singleShot(0, editor, [editor] {
      QTest::mouseClick(editor->findChild<QPushButton *>("Button_ScriptOk"), Qt::LeftButton);
    });
  });
  driver.start();
  QTest::mouseClick(button, Qt::LeftButton);
  return message;
}

// The run directory is a path of the file system, not a text of the code page: a folder whose name
// holds a character code page 936 lacks keeps its settings and its scripts.
TEST_F(WindowPollingTest, RunsFromAFolderNamedOutsideTheCodePage) {
  auto device = StartModbusTcpDevice();
  ASSERT_TRUE(device);
  const QString folder = QDir(runDirectory.path()).filePath(QStringLiteral("工具/björn"));
  ASSERT_TRUE(QDir().mkpath(folder));
  window = std::make_unique<MainWindow>(toNativePath(folder));
  window->show();

  QTest::keyClicks(control<QLineEdit>("EditBox_Timeout"), "300");
  QTest::keyClicks(control<QLineEdit>("EditBox_RemoteIp"), "127.0.0.1");
  QTest::keyClicks(control<QLineEdit>("EditBox_RemotePort"), QString::number(device->port));
  QTest::mouseClick(control<QCheckBox>("CheckBox_ShowTime"), Qt::LeftButton);
  window.reset();
  EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("setup.ini"))));
  window = std::make_unique<MainWindow>(toNativePath(folder));
  window->show();
  EXPECT_EQ(control<QLineEdit>("EditBox_Timeout")->text(), "300");
  EXPECT_TRUE(control<QCheckBox>("CheckBox_ShowTime")->isChecked());
  // The line is opened with these two: without them it would not connect.
  ASSERT_EQ(control<QLineEdit>("EditBox_RemoteIp")->text(), "127.0.0.1");
  ASSERT_EQ(control<QLineEdit>("EditBox_RemotePort")->text(), QString::number(device->port));

  answering_ = true;
  const QString saved =
      saveThroughEditor(control<QPushButton>("Button_NewScript"), [](ScriptWindow &editor) {
        editor.findChild<QLineEdit *>("EditBox_ScriptName")->setText(QStringLiteral("泵1"));
        editor.findChild<QComboBox *>("ComboBox_ScriptStation")->setCurrentIndex(0);
        editor.findChild<QComboBox *>("ComboBox_ScriptDataType")->setCurrentIndex(0);
        editor.findChild<QComboBox *>("ComboBox_ScriptValueType")->setCurrentIndex(0);
        QTest::keyClicks(editor.findChild<QLineEdit *>("EditBox_ScriptRegister"), "40001");
      });
  answering_ = false;
  EXPECT_EQ(saved, "脚本操作完成！");
  EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("script/泵1.json"))));
  QTreeWidgetItem *script = row("泵1");
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(control<QTreeWidget>("ListView_Scripts")->topLevelItemCount(), 1);

  QTest::mouseClick(control<QPushButton>("Button_OpenClient"), Qt::LeftButton);
  ASSERT_EQ(control<QPushButton>("Button_OpenClient")->text(), "关闭");
  QTest::mouseClick(control<QAbstractButton>("RadioBox_TcpClient"), Qt::LeftButton);
  QTest::mouseClick(control<QCheckBox>("CheckBox_ScriptPolling"), Qt::LeftButton);
  for (int waited = 0; waited < 10000 && script->text(1).isEmpty(); waited += 20)
    pauseServingMessages(20, PauseUnit::Milliseconds);
  QTest::mouseClick(control<QCheckBox>("CheckBox_ScriptPolling"), Qt::LeftButton);
  EXPECT_EQ(script->text(1), "123");
  EXPECT_EQ(script->text(3), "010300000001840A");
  EXPECT_EQ(script->text(4), "010302007BF867");
}

} // namespace
} // namespace telvaro
