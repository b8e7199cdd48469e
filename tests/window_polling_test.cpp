// Script polling in the main window over the TCP client line against pymodbus.
#include "frame/codepage.h"
#include "lines/pause.h"
#include "tests/support/peers.h"
#include "ui/tests/window_fixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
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

} // namespace
} // namespace telvaro
