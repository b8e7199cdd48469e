// SPDX-License-Identifier: GPL-3.0-or-later
// The main window driven as an operator drives it, over real lines to a device we did not write.
#include "frame/codepage.h"
#include "lines/pause.h"
#include "tests/support/peers.h"
#include "ui/tests/window_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTest>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

namespace telvaro {
namespace {

// Clicks buttons and types into fields by control name, then checks captions, log text and byte
// counters, for the TCP client, TCP server and serial lines and for openings that fail. Google
// Test builds a new fixture for each test, so SetUp's log options and timeout come first and no
// test relies on another. Within a test the order matters: a device has to be running and its line
// open before a send can get an answer.
class WindowLinesTest : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    // Lines without time fields, so that the log reads the same on every run.
    for (const char *name : {"CheckBox_ShowData", "CheckBox_ShowType", "CheckBox_ShowLength",
                             "CheckBox_ShowSent", "CheckBox_HexDisplay"})
      QTest::mouseClick(control<QCheckBox>(name), Qt::LeftButton);
    QTest::keyClicks(control<QLineEdit>("EditBox_Timeout"), "1000");
  }

  void click(const char *name) {
    QTest::mouseClick(control<QAbstractButton>(name), Qt::LeftButton);
  }
  void type(const char *name, const QString &text) {
    // Key clicks add to text already in the field, so without the clear a 200 typed over 1000
    // would not replace it.
    control<QLineEdit>(name)->clear();
    QTest::keyClicks(control<QLineEdit>(name), text);
  }
  QString log() const { return control<QsciScintilla>("CodeStyleEdit_Log")->text(); }
  QString counter(int row, int column) const {
    return control<QTreeWidget>("ListView_LineStatus")->topLevelItem(row)->text(column);
  }
  // Serves events until `done` holds or `milliseconds` have passed.
  template <typename Done> bool waitFor(Done done, int milliseconds = 5000) {
    // The condition is tested before each 10 ms pause, so the default allows up to 500 pauses.
    // Only the pauses are counted, not the time spent in the condition.
    for (int waited = 0; waited < milliseconds && !done(); waited += 10)
      pauseServingMessages(10, PauseUnit::Milliseconds);
    // Tested once more, so a condition met during the last pause still counts; it must therefore
    // bear being called repeatedly.
    return done();
  }
};

TEST_F(WindowLinesTest, SendOverTheTcpClientLineLogsBothFramesAndCountsThem) {
  auto device = StartModbusTcpDevice();
  ASSERT_TRUE(device);
  type("EditBox_RemoteIp", "127.0.0.1");
  type("EditBox_RemotePort", QString::number(device->port));
  click("Button_OpenClient");
  // One button opens and closes the line, and its caption names the next action. The test stops
  // here if opening failed, since the later checks need an open line.
  ASSERT_EQ(control<QPushButton>("Button_OpenClient")->text(), "关闭");
  click("RadioBox_TcpClient");

  click("Button_Send");
  EXPECT_EQ(control<QLineEdit>("EditBox_Crc")->text(), "840A");
  // The six command bytes plus the two CRC bytes make the 8 sent; the reply's 7 are station,
  // function, byte count 02, the value 00 7B and two CRC bytes.
  EXPECT_EQ(log(), ">>>01 03 00 00 00 01 84 0A|类型:TCP客户端|数据长度:8字节\r\n"
                   "<<<01 03 02 00 7B F8 67|类型:TCP客户端|数据长度:7字节\r\n");
  // Row 2 belongs to the TCP client line, with bytes sent in column 1 and bytes received in column
  // 2.
  EXPECT_EQ(counter(2, 1), "8");
  EXPECT_EQ(counter(2, 2), "7");

  // A station nobody answers: the wait runs out.
  type("EditBox_Timeout", "200");
  // The same read request, but addressed to station 5 instead of 1.
  type("EditBox_Command", "050300000001");
  click("Button_Send");
  EXPECT_TRUE(log().endsWith("<<<无应答|类型:TCP客户端|数据长度:0字节\r\n"));

  click("Button_OpenClient");
  EXPECT_EQ(control<QPushButton>("Button_OpenClient")->text(), "打开");
  const QString before = log();
  click("Button_Send");
  EXPECT_EQ(log(), before) << "a closed line logs nothing";
}

TEST_F(WindowLinesTest, ADeviceConnectingToTheServerFillsThePeerFields) {
  auto device = StartModbusTcpDevice();
  ASSERT_TRUE(device);
  const uint16_t listenPort = ClosedTcpPort();
  control<QComboBox>("ComboBox_LocalIp")->setEditText("127.0.0.1");
  type("EditBox_ListenPort", QString::number(listenPort));
  click("Button_OpenServer");
  ASSERT_EQ(control<QPushButton>("Button_OpenServer")->text(), "关闭");

  // The bridge connects to the listening port, so it can only start once the server is open; it
  // joins that connection to the device.
  auto bridge = StartTcpBridge(listenPort, device->port);
  ASSERT_TRUE(bridge);
  // The connection arrives through the event loop, so the fields fill only while events are
  // served.
  ASSERT_TRUE(waitFor([&] { return !control<QLineEdit>("EditBox_PeerId")->text().isEmpty(); }));
  EXPECT_EQ(control<QLineEdit>("EditBox_PeerIp")->text(), "127.0.0.1");
  // The peer's port differs between runs, so only a positive number is required; toInt gives 0 for
  // empty text.
  EXPECT_GT(control<QLineEdit>("EditBox_PeerPort")->text().toInt(), 0);
  EXPECT_EQ(control<QLineEdit>("EditBox_PeerId")->text(), "1");

  click("RadioBox_TcpServer");
  click("Button_Send");
  EXPECT_TRUE(log().endsWith("<<<01 03 02 00 7B F8 67|类型:TCP服务器|数据长度:7字节\r\n"))
      << log().toStdString();
  EXPECT_EQ(counter(1, 2), "7");

  click("Button_OpenServer");
  EXPECT_EQ(control<QPushButton>("Button_OpenServer")->text(), "打开");
  EXPECT_EQ(control<QLineEdit>("EditBox_PeerIp")->text(), "");
  EXPECT_EQ(control<QLineEdit>("EditBox_PeerId")->text(), "");
}

TEST_F(WindowLinesTest, SendsOverTheSerialLineToADeviceOnAPty) {
  PtyPair pair;
  ASSERT_TRUE(pair.ready());
  auto device = StartModbusPtyDevice(pair);
  ASSERT_TRUE(device);
  // The port mapping has to be written before the window is opened again, so that Com3 leads to
  // this pty.
  writeSetupIni("[SerialPorts]\r\nCom3=" + pair.programEnd().toUtf8() + "\r\n");
  openWindow();
  // The reopened window does not keep the options from SetUp. Type and length stay off here, so
  // the log lines hold only the frames.
  for (const char *name : {"CheckBox_ShowData", "CheckBox_ShowSent", "CheckBox_HexDisplay"})
    QTest::mouseClick(control<QCheckBox>(name), Qt::LeftButton);
  type("EditBox_Timeout", "1000");
  // Entries count from 0, so index 2 is Com3.
  control<QComboBox>("ComboBox_Port")->setCurrentIndex(2);
  EXPECT_EQ(control<QLabel>("Label_SerialDevice")->toolTip(), pair.programEnd());

  click("Button_OpenSerial");
  ASSERT_EQ(control<QPushButton>("Button_OpenSerial")->text(), "关闭");
  // Line settings are locked while the port is open.
  EXPECT_FALSE(control<QComboBox>("ComboBox_BaudRate")->isEnabled());
  click("Button_Send");
  EXPECT_EQ(log(), ">>>01 03 00 00 00 01 84 0A\r\n<<<01 03 02 00 7B F8 67\r\n");

  click("Button_OpenSerial");
  EXPECT_EQ(control<QPushButton>("Button_OpenSerial")->text(), "打开");
  EXPECT_TRUE(control<QComboBox>("ComboBox_Port")->isEnabled());
}

TEST_F(WindowLinesTest, OpeningFailuresAreToldAndChangeNothing) {
  control<QComboBox>("ComboBox_Port")->setCurrentIndex(253);
  // The click is passed in as a callable so that the message box it raises can be answered and its
  // contents returned.
  auto message = answerMessage([&] { click("Button_OpenSerial"); });
  EXPECT_EQ(message.caption, "提示");
  EXPECT_EQ(message.text, "打开串口失败！");
  EXPECT_EQ(message.icon, QMessageBox::NoIcon);
  EXPECT_EQ(control<QPushButton>("Button_OpenSerial")->text(), "打开");
  EXPECT_TRUE(control<QComboBox>("ComboBox_Port")->isEnabled());
  EXPECT_TRUE(log().startsWith("打开串口失败：Com254 没有对应的串口设备。现有串口设备："));
  EXPECT_EQ(log().count("\r\n"), 1) << "one line says why";
  click("Button_Clear");

  type("EditBox_RemoteIp", "127.0.0.1");
  type("EditBox_RemotePort", QString::number(ClosedTcpPort()));
  message = answerMessage([&] { click("Button_OpenClient"); });
  EXPECT_EQ(message.text, "打开TCP客户端失败！");
  EXPECT_EQ(control<QPushButton>("Button_OpenClient")->text(), "打开");
  type("EditBox_RemoteIp", "");
  message = answerMessage([&] { click("Button_OpenClient"); });
  EXPECT_EQ(message.text, "打开TCP客户端失败！");

  QTcpServer occupant;
  // With no port given, the system picks a free one; the occupant holds it until the test ends, so
  // the window's server cannot listen there.
  ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost));
  control<QComboBox>("ComboBox_LocalIp")->setEditText("127.0.0.1");
  type("EditBox_ListenPort", QString::number(occupant.serverPort()));
  message = answerMessage([&] { click("Button_OpenServer"); });
  EXPECT_EQ(message.caption, "信息：");
  EXPECT_EQ(message.text, "启动服务器失败，错误信息在日志框输出");
  EXPECT_EQ(message.icon, QMessageBox::Warning);
  EXPECT_EQ(control<QPushButton>("Button_OpenServer")->text(), "打开");
  EXPECT_FALSE(log().isEmpty()) << "the error text goes into the log";
}

} // namespace
} // namespace telvaro
