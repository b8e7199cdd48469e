// SPDX-License-Identifier: GPL-3.0-or-later
// The traffic log of the real window over real lines, as a run of days uses it: the view's ceiling,
// the log file across a day change, and the notes that explain answers.
#include "frame/codepage.h"
#include "tests/support/peers.h"
#include "ui/tests/window_fixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

#include <ctime>

namespace telvaro {
namespace {

std::chrono::system_clock::time_point localTime(int year, int month, int day, int hour,
                                                int minute) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

class WindowLogTest : public WindowTest {
protected:
  std::chrono::system_clock::time_point now = localTime(2024, 2, 28, 23, 59);

  // Opens the window with the test's clock on a setup.ini with the data, type, sent lines and hex
  // display switches on, `logSettings` in the same section, and the TCP client line open to `port`.
  void openConnected(const std::string &logSettings, uint16_t port) {
    writeSetupIni(QByteArray::fromStdString(Utf8ToCp936(
        "[数据接收]\r\n显示数据=真\r\n显示类型=真\r\n显示发送=真\r\n十六进制显示=真\r\n" +
        logSettings +
        "[收发模式]\r\n超时时间=1000\r\n[TCP客户端]\r\n远程IP=127.0.0.1\r\n远程端口=" +
        std::to_string(port) + "\r\n")));
    window = std::make_unique<MainWindow>(runPath(), nullptr, [this] { return now; });
    window->show();
    click("Button_OpenClient");
    click("RadioBox_TcpClient");
  }

  void click(const char *name) {
    QTest::mouseClick(control<QAbstractButton>(name), Qt::LeftButton);
  }
  void send(const QString &command) {
    control<QLineEdit>("EditBox_Command")->setText(command);
    click("Button_Send");
  }
  QsciScintilla *view() const { return control<QsciScintilla>("CodeStyleEdit_Log"); }
  QString counter(int row, int column) const {
    return control<QTreeWidget>("ListView_LineStatus")->topLevelItem(row)->text(column);
  }
  QString dayFile(const char *day) const {
    QFile file(QDir(runDirectory.path()).filePath(QStringLiteral("log/telvaro-%1.log").arg(day)));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : "<none>";
  }
};

TEST_F(WindowLogTest, TheViewKeepsItsCeilingWhileCountersAndTheFileKeepEverything) {
  auto device = StartModbusTcpDevice();
  ASSERT_TRUE(device);
  openConnected("最多行数=5\r\n记录到文件=真\r\n", device->port);
  ASSERT_EQ(control<QPushButton>("Button_OpenClient")->text(), "关闭");

  const QString exchange = ">>>01 03 00 00 00 01 84 0A|类型:TCP客户端\r\n"
                           "<<<01 03 02 00 7B F8 67|类型:TCP客户端\r\n";
  QString expected[2];
  for (int i = 0; i < 12; ++i) {
    if (i == 5)
      now = localTime(2024, 2, 29, 0, 0);
    send("010300000001");
    expected[i < 5 ? 0 : 1] += exchange;
    EXPECT_LE(view()->lines(), 5) << "after exchange " << i;
  }
  EXPECT_EQ(counter(2, 1), "96");
  EXPECT_EQ(counter(2, 2), "84");
  EXPECT_EQ(dayFile("2024-02-28"), expected[0]);
  EXPECT_EQ(dayFile("2024-02-29"), expected[1]);
  // The view holds the newest lines: the end of the file.
  EXPECT_FALSE(view()->text().isEmpty());
  EXPECT_TRUE(expected[1].endsWith(view()->text())) << view()->text().toStdString();
}

TEST_F(WindowLogTest, AnswersThatAreNotPlainlyGoodAreExplainedBelowTheirLine) {
  auto device = StartFaultTcpDevice();
  ASSERT_TRUE(device);
  openConnected("", device->port);
  ASSERT_EQ(control<QPushButton>("Button_OpenClient")->text(), "关闭");

  // The fault device answers by the register asked for.
  const struct {
    const char *command;
    const char *note;
  } cases[] = {
      {"010300080001", "CRC校验错误"},
      {"010300090001", "站号不符: 请求 01, 应答 02"},
      {"0103000A0001", "异常应答: 功能码 03, 异常码 02 非法数据地址"},
      {"010300000001", ""},
  };
  for (const auto &c : cases) {
    send(c.command);
    const int answerLine = static_cast<int>(view()->text().count("\r\n")) - 1;
    ASSERT_TRUE(view()->text(answerLine).startsWith("<<<0")) << c.command;
    EXPECT_EQ(view()->annotation(answerLine), QString::fromUtf8(c.note)) << c.command;
    if (*c.note) {
      EXPECT_FALSE(view()->text().contains(QString::fromUtf8(c.note)))
          << "the note is not part of the text";
    }
  }
}

} // namespace
} // namespace telvaro
