// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/codepage.h"
#include "log/traffic_log.h"
#include "ui/tests/window_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

namespace telvaro {
namespace {

// The test sources hold UTF-8, while setup.ini is in code page 936. Chinese section and key names
// must be converted, or they would not match.
QByteArray cp936(const char *utf8) { return QByteArray::fromStdString(Utf8ToCp936(utf8)); }

TEST_F(WindowTest, StartsAsTheOperatorExpects) {
  EXPECT_EQ(window->windowTitle(), "Telvaro");
  EXPECT_EQ(window->geometry(), QRect(50, 50, 908, 668));

  auto *port = control<QComboBox>("ComboBox_Port");
  // The index is the port's number less one, so the last of the 254 entries, index 253, is Com254.
  EXPECT_EQ(port->count(), 254);
  EXPECT_EQ(port->currentText(), "Com1");
  EXPECT_EQ(port->itemText(253), "Com254");
  auto *station = control<QComboBox>("ComboBox_Station");
  EXPECT_EQ(station->count(), 254);
  EXPECT_EQ(station->itemText(0), "1");
  // The list is filled but nothing is chosen: the index is -1 and the editable text is empty.
  EXPECT_EQ(station->currentIndex(), -1);
  EXPECT_EQ(station->currentText(), "");
  EXPECT_EQ(control<QComboBox>("ComboBox_BaudRate")->currentText(), "9600");
  EXPECT_EQ(control<QComboBox>("ComboBox_Parity")->currentText(), "无");
  EXPECT_EQ(control<QComboBox>("ComboBox_ValueType")->count(), 8);
  EXPECT_EQ(control<QComboBox>("ComboBox_ValueType")->currentIndex(), -1);
  EXPECT_EQ(control<QComboBox>("ComboBox_DataType")->itemText(1), "开关型");

  EXPECT_EQ(control<QLineEdit>("EditBox_Command")->text(), "010300000001");
  // The command box starts with a request, yet the check box still shows the form's star and no
  // CRC.
  EXPECT_EQ(control<QLineEdit>("EditBox_Crc")->text(), "*");
  EXPECT_TRUE(control<QRadioButton>("RadioBox_Serial")->isChecked());
  EXPECT_FALSE(control<QCheckBox>("CheckBox_RepeatSend")->isChecked());
  for (const char *button : {"Button_OpenSerial", "Button_OpenServer", "Button_OpenClient"})
    EXPECT_EQ(control<QPushButton>(button)->text(), "打开") << button;

  // Without setup.ini every remembered value is empty or off, also over the form's initial texts.
  for (const char *name : {"CheckBox_ShowData", "CheckBox_ShowTime", "CheckBox_ShowType",
                           "CheckBox_ShowLength", "CheckBox_ShowSent", "CheckBox_HexDisplay"})
    EXPECT_FALSE(control<QCheckBox>(name)->isChecked()) << name;
  for (const char *name : {"EditBox_RemoteIp", "EditBox_RemotePort", "EditBox_ListenPort",
                           "EditBox_RepeatInterval", "EditBox_Timeout"})
    EXPECT_EQ(control<QLineEdit>(name)->text(), "") << name;

  auto *status = control<QTreeWidget>("ListView_LineStatus");
  // An assertion, because the lines below and other tests reach for row 2, which would be null in
  // a shorter list.
  ASSERT_EQ(status->topLevelItemCount(), 3);
  EXPECT_EQ(status->headerItem()->text(1), "发送字节");
  EXPECT_EQ(status->topLevelItem(2)->text(0), "TCP客户");
}

// The serial page names the device its port opens once the window is up, not during its
// construction (listing the serial devices is the slowest part of the start-up).
TEST_F(WindowTest, ShowsTheDeviceOfThePortOnceTheWindowIsUp) {
  writeSetupIni("[SerialPorts]\r\nCom1=/dev/telvaro-test-port\r\n");
  // Built by hand, so that the test can look at the label between the construction and show().
  window = std::make_unique<MainWindow>(runPath());
  auto *device = control<QLabel>("Label_SerialDevice");
  EXPECT_EQ(device->toolTip(), "") << "looked up before the window was shown";
  window->show();
  QElapsedTimer waited;
  waited.start();
  // qWait runs the event loop, in which the delayed lookup can take place. The loop ends as soon
  // as the text appears and gives up after about five seconds, when the check below fails.
  while (device->toolTip().isEmpty() && waited.elapsed() < 5000)
    QTest::qWait(5);
  EXPECT_EQ(device->toolTip(), "/dev/telvaro-test-port");
}

// Typing into the station and local address lists picks or enters a value: Enter adds nothing to
// the list, and a typed address is not completed into a listed one.
TEST_F(WindowTest, TypingIntoTheEditableListsAddsAndCompletesNothing) {
  // 300 lies outside the listed 1 to 254, so it can only stay as typed text. By default Qt appends
  // such a text to an editable list on Enter, which would make the count 255.
  auto *station = control<QComboBox>("ComboBox_Station");
  QTest::keyClicks(station, "300");
  QTest::keyClick(station, Qt::Key_Return);
  EXPECT_EQ(station->count(), 254);
  EXPECT_EQ(station->currentText(), "300");

  auto *localIp = control<QComboBox>("ComboBox_LocalIp");
  // The new entry begins with the text typed below, so Qt's default completion would have
  // something to complete.
  localIp->addItem(QStringLiteral("10.1.2.3"));
  // The list may already hold entries of its own, so the count is compared with this one and not
  // with a fixed number.
  const int listed = localIp->count();
  localIp->setEditText({});
  QTest::keyClicks(localIp, "10.1");
  EXPECT_EQ(localIp->currentText(), "10.1");
  QTest::keyClick(localIp, Qt::Key_Return);
  EXPECT_EQ(localIp->count(), listed);
  EXPECT_EQ(localIp->currentText(), "10.1");
}

// The restart is a second window on the same run directory, so what it shows must have come
// through setup.ini. The boxes start empty, which is why the typed digits are the whole values.
TEST_F(WindowTest, RemembersTheOperatorsChangesAcrossARestart) {
  QTest::mouseClick(control<QCheckBox>("CheckBox_ShowData"), Qt::LeftButton);
  QTest::mouseClick(control<QCheckBox>("CheckBox_HexDisplay"), Qt::LeftButton);
  QTest::keyClicks(control<QLineEdit>("EditBox_ListenPort"), "3856");
  QTest::keyClicks(control<QLineEdit>("EditBox_Timeout"), "250");
  QTest::keyClicks(control<QComboBox>("ComboBox_LocalIp")->lineEdit(), "x");
  QTest::mouseClick(control<QCheckBox>("CheckBox_RepeatSend"), Qt::LeftButton);

  openWindow();
  EXPECT_TRUE(control<QCheckBox>("CheckBox_ShowData")->isChecked());
  EXPECT_TRUE(control<QCheckBox>("CheckBox_HexDisplay")->isChecked());
  EXPECT_FALSE(control<QCheckBox>("CheckBox_ShowTime")->isChecked());
  EXPECT_EQ(control<QLineEdit>("EditBox_ListenPort")->text(), "3856");
  EXPECT_EQ(control<QLineEdit>("EditBox_Timeout")->text(), "250");
  // Repeated sending was switched on above but is not remembered: a new window starts with it off.
  EXPECT_FALSE(control<QCheckBox>("CheckBox_RepeatSend")->isChecked());
}

// The value is compared as it stands: a trailing blank or the English word leaves the switch off.
// The third switch and the timeout show that the file itself was read.
TEST_F(WindowTest, OnlyExactlyTrueChecksASwitch) {
  writeSetupIni(cp936("[数据接收]\r\n显示数据=真 \r\n显示时间=true\r\n显示类型=真\r\n"
                      "[收发模式]\r\n超时时间=300\r\n"));
  openWindow();
  EXPECT_FALSE(control<QCheckBox>("CheckBox_ShowData")->isChecked());
  EXPECT_FALSE(control<QCheckBox>("CheckBox_ShowTime")->isChecked());
  EXPECT_TRUE(control<QCheckBox>("CheckBox_ShowType")->isChecked());
  EXPECT_EQ(control<QLineEdit>("EditBox_Timeout")->text(), "300");
}

TEST_F(WindowTest, CrcBoxFollowsTheCommandBox) {
  auto *command = control<QLineEdit>("EditBox_Command");
  auto *crc = control<QLineEdit>("EditBox_Crc");
  command->clear();
  // The Modbus CRC-16 starts at FFFF, and with no bytes to work on it stays there.
  EXPECT_EQ(crc->text(), "FFFF");
  QTest::keyClicks(command, "0106000aFFFF");
  // The lower-case digit counts like an upper-case one. The box follows each key, so this is the
  // check of the finished six bytes.
  EXPECT_EQ(crc->text(), "A878");
}

TEST_F(WindowTest, EachLineKeepsItsFramingAndTheCrcBoxShowsItsCheck) {
  writeSetupIni(cp936("[串口]\r\n协议=TCP\r\n[TCP服务端]\r\n协议=ASCII\r\n"));
  openWindow();
  // The serial line carries no Modbus TCP: a stored TCP reads as RTU.
  EXPECT_EQ(control<QComboBox>("ComboBox_SerialFraming")->currentText(), "RTU");
  EXPECT_EQ(control<QComboBox>("ComboBox_ServerFraming")->currentText(), "ASCII");
  // The file has no entry for the client line, which therefore falls back to RTU.
  EXPECT_EQ(control<QComboBox>("ComboBox_ClientFraming")->currentText(), "RTU");

  auto *clientFraming = control<QComboBox>("ComboBox_ClientFraming");
  // A key press takes the way of an operator's choice, and the next entry after RTU in this list
  // is Modbus TCP.
  QTest::keyClick(clientFraming, Qt::Key_Down);
  ASSERT_EQ(clientFraming->currentText(), "Modbus TCP");
  QTest::mouseClick(control<QRadioButton>("RadioBox_TcpClient"), Qt::LeftButton);
  auto *command = control<QLineEdit>("EditBox_Command");
  command->setText("010300000001");
  auto *crc = control<QLineEdit>("EditBox_Crc");
  // Modbus TCP frames carry no checksum, so the box is empty.
  EXPECT_EQ(crc->text(), "");
  QTest::mouseClick(control<QRadioButton>("RadioBox_TcpServer"), Qt::LeftButton);
  // ASCII framing uses the LRC, the two's complement of the byte sum: 01 + 03 + 01 = 05, which
  // gives FB. The command did not change, so choosing another line alone must renew the box.
  EXPECT_EQ(crc->text(), "FB");
  QTest::mouseClick(control<QRadioButton>("RadioBox_Serial"), Qt::LeftButton);
  // RTU shows the CRC in the order it is sent, low byte first: 84, then 0A.
  EXPECT_EQ(crc->text(), "840A");

  openWindow();
  EXPECT_EQ(control<QComboBox>("ComboBox_ClientFraming")->currentText(), "Modbus TCP");
  QFile file(QDir(runDirectory.path()).filePath(QStringLiteral("setup.ini")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The file stores the short name TCP, not the list's text Modbus TCP. The search spans section
  // and key, so an entry under another line's section would not pass.
  EXPECT_TRUE(file.readAll().contains(cp936("[TCP客户端]\r\n协议=TCP\r\n")));
}

TEST_F(WindowTest, GeneratorPutsRequestsIntoTheCommandBox) {
  // The first digit of the register picks the function and the rest less one is the address: 30011
  // gives function 04 and address 000A. A 32-bit value takes two registers, so the count is 0002.
  // In the float write, 12.3 is 4144CCCD, sent with its words swapped as CCCD4144. 65536 is one
  // more than 16 bits hold and puts an error text in the command box; without a value type the
  // command stays empty. A null crc means the check is not compared.
  const struct {
    const char *station;
    const char *reg;
    int dataType;
    int valueType;
    const char *value;
    bool write;
    const char *command;
    const char *crc;
  } cases[] = {
      {"1", "40001", 0, 0, "", false, "010300000001", "840A"},
      {"1", "30011", 0, 6, "", false, "0104000A0002", nullptr},
      {"254", "10004", 1, -1, "", false, "FE0200030001", "5DC5"},
      {"1", "40011", 0, 7, "12.3", true, "0110000A000204CCCD4144", nullptr},
      {"1", "00001", 1, -1, "1", true, "01050000FF00", nullptr},
      {"1", "40001", 0, 0, "65536", true, "写入值错误", nullptr},
      {"1", "40001", 0, -1, "", false, "", "FFFF"},
  };
  auto *station = control<QComboBox>("ComboBox_Station");
  // Each row sets all five inputs, so nothing is left over from the row before. An index of -1
  // takes the choice away.
  for (const auto &c : cases) {
    station->setEditText(QString::fromUtf8(c.station));
    control<QLineEdit>("EditBox_Register")->setText(QString::fromUtf8(c.reg));
    control<QComboBox>("ComboBox_DataType")->setCurrentIndex(c.dataType);
    control<QComboBox>("ComboBox_ValueType")->setCurrentIndex(c.valueType);
    control<QLineEdit>("EditBox_WriteInput")->setText(QString::fromUtf8(c.value));
    QTest::mouseClick(control<QPushButton>(c.write ? "Button_MakeWrite" : "Button_MakeRead"),
                      Qt::LeftButton);
    EXPECT_EQ(control<QLineEdit>("EditBox_Command")->text(), QString::fromUtf8(c.command)) << c.reg;
    // Rows without an expected check skip this; the last row has one, FFFF, for an empty command.
    if (c.crc) {
      EXPECT_EQ(control<QLineEdit>("EditBox_Crc")->text(), c.crc) << c.reg;
    }
  }
}

TEST_F(WindowTest, ConverterPanelConvertsWhatTheOperatorTyped) {
  // The limits are covered as well: 65536 does not fit 16 bits and gives a plain 0, and 8000 has
  // only the sign bit set and gives -32768. For CDAB the words change places: 123456 is 0001E240
  // and shows as E2400001. Input that is not a number puts the error text into the partner box.
  const struct {
    const char *box;
    const char *typed;
    const char *partner;
    const char *expected;
  } cases[] = {
      {"EditBox_UInt16Dec", "123", "EditBox_UInt16Hex", "007B"},
      {"EditBox_UInt16Dec", "65536", "EditBox_UInt16Hex", "0"},
      {"EditBox_Int16Dec", "-1", "EditBox_Int16Hex", "FFFF"},
      {"EditBox_Int16Hex", "8000", "EditBox_Int16Dec", "-32768"},
      {"EditBox_UInt32AbcdHex", "0001E240", "EditBox_UInt32AbcdDec", "123456"},
      {"EditBox_UInt32CdabDec", "123456", "EditBox_UInt32CdabHex", "E2400001"},
      {"EditBox_Int32AbcdHex", "FFFE1DC0", "EditBox_Int32AbcdDec", "-123456"},
      {"EditBox_Int32CdabHex", "1DC0FFFE", "EditBox_Int32CdabDec", "-123456"},
      {"EditBox_FloatAbcdDec", "12.3", "EditBox_FloatAbcdHex", "4144CCCD"},
      {"EditBox_FloatCdabDec", "12.3", "EditBox_FloatCdabHex", "CCCD4144"},
      {"EditBox_FloatCdabHex", "4144", "EditBox_FloatCdabDec", "0"},
      {"EditBox_UInt16Hex", "G", "EditBox_UInt16Dec", "参数错误-G不是一个有效的一十六进制数！"},
  };
  for (const auto &c : cases) {
    control<QLineEdit>(c.box)->clear();
    // The conversion hangs on key events, so the text is typed and not set. It runs for each key,
    // and the expected value belongs to the finished text.
    QTest::keyClicks(control<QLineEdit>(c.box), c.typed);
    EXPECT_EQ(control<QLineEdit>(c.partner)->text(), QString::fromUtf8(c.expected)) << c.box;
  }

  // Backspace converts the shortened text; the program's own setting converts nothing back.
  auto *decimal = control<QLineEdit>("EditBox_UInt16Dec");
  decimal->setText("65536");
  // After setText the cursor stands at the end, so Backspace takes the last digit and 65536
  // becomes 6553, which is 1999 in hex.
  QTest::keyClick(decimal, Qt::Key_Backspace);
  EXPECT_EQ(control<QLineEdit>("EditBox_UInt16Hex")->text(), "1999"); // 6553
  control<QLineEdit>("EditBox_UInt16Hex")->setText("FFFF");
  EXPECT_EQ(decimal->text(), "6553");

  // An arrow key converts in the 16-bit signed decimal box only.
  control<QLineEdit>("EditBox_Int16Dec")->setText("100");
  // The key changes no text, yet the 100 set by the program is converted now: 0064.
  QTest::keyClick(control<QLineEdit>("EditBox_Int16Dec"), Qt::Key_Left);
  EXPECT_EQ(control<QLineEdit>("EditBox_Int16Hex")->text(), "0064");
  decimal->setText("1");
  QTest::keyClick(decimal, Qt::Key_Left);
  // Still the FFFF set by the program above; had the arrow key converted the 1, this would be
  // 0001.
  EXPECT_EQ(control<QLineEdit>("EditBox_UInt16Hex")->text(), "FFFF");
}

TEST_F(WindowTest, LogRecordsShowInTheViewAndCountInTheStatusList) {
  // Without a stored setup these switches start off, so one click turns each on. The exact text
  // below depends on all three: data, hex display and sent lines.
  QTest::mouseClick(control<QCheckBox>("CheckBox_ShowData"), Qt::LeftButton);
  QTest::mouseClick(control<QCheckBox>("CheckBox_HexDisplay"), Qt::LeftButton);
  QTest::mouseClick(control<QCheckBox>("CheckBox_ShowSent"), Qt::LeftButton);
  window->trafficLog().record(LogDirection::Sent, "010300000001840A", LineKind::TcpClient);
  window->trafficLog().record(LogDirection::Received, "010302007BF867", LineKind::TcpClient);

  auto *log = control<QsciScintilla>("CodeStyleEdit_Log");
  EXPECT_EQ(log->text(), ">>>01 03 00 00 00 01 84 0A\r\n<<<01 03 02 00 7B F8 67\r\n");
  auto *status = control<QTreeWidget>("ListView_LineStatus");
  // The counters count bytes, not hex digits: 16 digits sent are 8 bytes, 14 received are 7. Only
  // the row of the line that carried them moves; row 0 stays at 0.
  EXPECT_EQ(status->topLevelItem(2)->text(1), "8");
  EXPECT_EQ(status->topLevelItem(2)->text(2), "7");
  EXPECT_EQ(status->topLevelItem(0)->text(1), "0");

  // Find walks the whole-word matches from the caret; past the last one it says so.
  control<QLineEdit>("EditBox_Find")->setText("03");
  QTest::mouseClick(control<QPushButton>("Button_Find"), Qt::LeftButton);
  EXPECT_EQ(log->selectedText(), "03");
  int line = -1, index = -1;
  log->getCursorPosition(&line, &index);
  EXPECT_EQ(line, 0);
  QTest::mouseClick(control<QPushButton>("Button_Find"), Qt::LeftButton);
  log->getCursorPosition(&line, &index);
  EXPECT_EQ(line, 1);
  // The third click opens a message box, so it is handed over as an action: the helper runs it,
  // answers the box and returns what it said.
  const Message message = answerMessage(
      [&] { QTest::mouseClick(control<QPushButton>("Button_Find"), Qt::LeftButton); });
  EXPECT_EQ(message.caption, "查找");
  EXPECT_EQ(message.text, "没有找到与“03”匹配的文本");
  EXPECT_EQ(message.icon, QMessageBox::NoIcon);

  // The log cannot be typed into, and clearing keeps the counters.
  QTest::keyClicks(log, "typed");
  EXPECT_EQ(log->text().count("typed"), 0);
  QTest::mouseClick(control<QPushButton>("Button_Clear"), Qt::LeftButton);
  EXPECT_EQ(log->text(), "");
  // The sent bytes still read 8 although the view is empty: the counters do not depend on the text
  // shown.
  EXPECT_EQ(status->topLevelItem(2)->text(1), "8");
}

} // namespace
} // namespace telvaro
