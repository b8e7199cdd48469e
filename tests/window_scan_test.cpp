// SPDX-License-Identifier: GPL-3.0-or-later
// The scan dialog driven as an operator drives it, over the serial line to pymodbus on a pty.
#include "lines/pause.h"
#include "tests/support/peers.h"
#include "ui/tests/window_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

namespace telvaro {
namespace {

// Runs two scans against a simulated device that answers as stations 1 and 5: one runs to its end,
// the other is stopped part way. SetUp opens the serial line in the main window first, since the
// dialog scans over it. Each test passes its steps to inScanWindow, which runs them inside the
// modal dialog. Results and progress are checked while the dialog is up, the settings it leaves
// behind after it has closed.
class WindowScanTest : public WindowTest {
protected:
  // The device needs a ready pty pair, and setup.ini must name the pty before the window opens. A
  // fatal failure here keeps the test body from running.
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_TRUE(pair.ready());
    device = StartModbusPtyDevice(pair, "rtu", "1,5");
    ASSERT_TRUE(device);
    writeSetupIni("[SerialPorts]\r\nCom3=" + pair.programEnd().toUtf8() + "\r\n");
    openWindow();
    // The log shows sent frames and their bytes only when asked to.
    for (const char *name : {"CheckBox_ShowData", "CheckBox_ShowSent"})
      QTest::mouseClick(control<QCheckBox>(name), Qt::LeftButton);
    control<QComboBox>("ComboBox_Port")->setCurrentIndex(2);
    QTest::mouseClick(control<QPushButton>("Button_OpenSerial"), Qt::LeftButton);
    ASSERT_EQ(control<QPushButton>("Button_OpenSerial")->text(), "关闭");
  }

  // Opens the dialog with Button_Scan and runs `drive` on it once it shows; `drive` closes it.
  template <typename Drive> void inScanWindow(Drive drive) {
    bool driven = false;
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
      if (driven || !dialog || dialog->objectName() != "ScanWindow")
        return;
      // Stays set, so ticks that come after the dialog has closed return early. A failed ASSERT
      // inside `drive` leaves only `drive`: the dialog is still rejected and the click below can
      // return.
      driven = true;
      drive(*dialog);
      dialog->reject();
    });
    // Started before the click, which does not return while the modal dialog is open.
    watcher.start();
    QTest::mouseClick(control<QPushButton>("Button_Scan"), Qt::LeftButton);
    EXPECT_TRUE(driven);
  }

  template <typename T> static T *in(QDialog &dialog, const char *name) {
    T *found = dialog.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  static void chooseScan(QDialog &dialog, int lastStation) {
    // The boxes start at the serial page's setting, 9600 and no parity.
    EXPECT_TRUE(in<QCheckBox>(dialog, "CheckBox_Baud9600")->isChecked());
    EXPECT_FALSE(in<QCheckBox>(dialog, "CheckBox_Baud19200")->isChecked());
    EXPECT_TRUE(in<QCheckBox>(dialog, "CheckBox_ParityNone")->isChecked());
    // Two speeds with one parity give two settings, so stations 1 to 6 make 2 x 6 = 12 requests.
    in<QCheckBox>(dialog, "CheckBox_Baud19200")->setChecked(true);
    in<QSpinBox>(dialog, "SpinBox_LastStation")->setValue(lastStation);
  }

  // Declared before `device` so that it outlives it: members are destroyed in reverse order.
  PtyPair pair;
  std::unique_ptr<PeerProcess> device;
};

TEST_F(WindowScanTest, ListsEveryDeviceAtEverySettingAndADoubleClickChoosesOne) {
  inScanWindow([&](QDialog &dialog) {
    chooseScan(dialog, 6);
    QTest::mouseClick(in<QPushButton>(dialog, "Button_StartScan"), Qt::LeftButton);

    auto *results = in<QTreeWidget>(dialog, "ListView_ScanResults");
    ASSERT_EQ(results->topLevelItemCount(), 4);
    // The speed is the outer order and the station the inner one.
    const QStringList expected[] = {{"1", "9600", "无", "010302007BF867"},
                                    {"5", "9600", "无", "050302007B09A7"},
                                    {"1", "19200", "无", "010302007BF867"},
                                    {"5", "19200", "无", "050302007B09A7"}};
    for (int row = 0; row < 4; ++row)
      for (int column = 0; column < 4; ++column)
        EXPECT_EQ(results->topLevelItem(row)->text(column), expected[row][column])
            << row << "," << column;
    auto *progress = in<QProgressBar>(dialog, "ProgressBar_Scan");
    EXPECT_EQ(progress->maximum(), 12);
    EXPECT_EQ(progress->value(), 12);
    EXPECT_EQ(in<QLabel>(dialog, "Label_ScanProgress")->text(), "扫描完成：找到 4 台");

    // visualItemRect gives viewport coordinates, so the clicks go to the viewport. Row 3 is
    // station 5 at 19200, a speed other than the 9600 set before, which shows that the choice
    // reached the main window.
    const QRect cell = results->visualItemRect(results->topLevelItem(3));
    // A double click is a press, a release and a second press.
    QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(results->viewport(), Qt::LeftButton, {}, cell.center());
  });
  EXPECT_EQ(control<QComboBox>("ComboBox_BaudRate")->currentText(), "19200");
  EXPECT_EQ(control<QComboBox>("ComboBox_Parity")->currentText(), "无");
  EXPECT_EQ(control<QComboBox>("ComboBox_Station")->currentText(), "5");
  // Every request went through the traffic log.
  EXPECT_EQ(control<QsciScintilla>("CodeStyleEdit_Log")->text().count(">>>"), 12);
}

TEST_F(WindowScanTest, StopEndsTheScanAfterTheExchangeUnderWay) {
  inScanWindow([&](QDialog &dialog) {
    chooseScan(dialog, 247);
    auto *stop = in<QPushButton>(dialog, "Button_StopScan");
    EXPECT_FALSE(stop->isEnabled());
    // Armed before Start is clicked, because that click returns only once the scan has ended. The
    // range of 2 x 247 = 494 requests keeps the scan busy well past 300 ms.
    QTimer::singleShot(300, stop, [stop] { QTest::mouseClick(stop, Qt::LeftButton); });
    QTest::mouseClick(in<QPushButton>(dialog, "Button_StartScan"), Qt::LeftButton);

    EXPECT_TRUE(in<QLabel>(dialog, "Label_ScanProgress")->text().startsWith("扫描已停止"));
    EXPECT_LT(in<QProgressBar>(dialog, "ProgressBar_Scan")->value(), 2 * 247);
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_TRUE(in<QPushButton>(dialog, "Button_StartScan")->isEnabled());
  });
}

} // namespace
} // namespace telvaro
