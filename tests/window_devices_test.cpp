// SPDX-License-Identifier: GPL-3.0-or-later
// A fleet of devices dialled in to the server line, seen and driven from the main window: the
// device list, the target it sets, polling per device and the dial-in settings.
#include "app/dial_in_settings.h"
#include "frame/codepage.h"
#include "frame/file_io.h"
#include "lines/pause.h"
#include "tests/support/peers.h"
#include "ui/device_window.h"
#include "ui/tests/window_fixture.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

namespace telvaro {
namespace {

// Serves events until `done` holds or `milliseconds` have passed.
template <typename Done> bool waitFor(Done done, int milliseconds = 8000) {
  // The limit counts pauses of a nominal 10 ms, not clock time, so 8000 means at most 800 rounds.
  // A `done` that already holds returns without a pause.
  for (int waited = 0; waited < milliseconds && !done(); waited += 10)
    pauseServingMessages(10, PauseUnit::Milliseconds);
  // Asked once more, so a condition that came true during the last pause still counts. `done` must
  // therefore stand being called again after it has held.
  return done();
}

// Fixture whose tests start with a server window already listening. Fleets dial `port`, and the
// tests then read and drive the window through its named controls.
class WindowDevicesTest : public WindowTest {
protected:
  // Set by openServerWindow() and passed to StartFleet(). A second call to openServerWindow()
  // changes it, so a fleet has to be started after the window it is meant for.
  uint16_t port = 0;

  // A fatal failure in openServerWindow() counts as one of SetUp, and GoogleTest then skips the
  // test body.
  void SetUp() override {
    WindowTest::SetUp();
    openServerWindow();
  }

  // A window that holds up to 8 devices, its server line open on a free port and chosen.
  void openServerWindow() {
    // Written before the window opens, since the limit is read from setup.ini at start. The
    // Chinese section and key names go out in code page 936.
    writeSetupIni(QByteArray::fromStdString(Utf8ToCp936("[TCP服务端]\r\n最多连接数=8\r\n")));
    openWindow();
    QTest::keyClicks(control<QLineEdit>("EditBox_Timeout"), "1000");
    // The number is picked beforehand because it is typed into the port box here and dialled by
    // the fleets later.
    port = ClosedTcpPort();
    control<QComboBox>("ComboBox_LocalIp")->setEditText("127.0.0.1");
    QTest::keyClicks(control<QLineEdit>("EditBox_ListenPort"), QString::number(port));
    QTest::mouseClick(control<QPushButton>("Button_OpenServer"), Qt::LeftButton);
    // The button's caption turns to "关闭" (close) once the server is open, so this is the check
    // that the listen worked.
    ASSERT_EQ(control<QPushButton>("Button_OpenServer")->text(), "关闭");
    QTest::mouseClick(control<QAbstractButton>("RadioBox_TcpServer"), Qt::LeftButton);
  }

  // Clicks the button each time, then finds the list by object name. It returns a value, so it
  // can't use ASSERT: on failure it records the error and returns null.
  DeviceWindow *openDevices() {
    QTest::mouseClick(control<QPushButton>("Button_Devices"), Qt::LeftButton);
    auto *devices = window->findChild<DeviceWindow *>(QStringLiteral("DeviceWindow"));
    EXPECT_NE(devices, nullptr);
    return devices;
  }
  static QTableView *table(DeviceWindow *devices) {
    return devices->findChild<QTableView *>(QStringLiteral("Table_Devices"));
  }
  // The displayed text of a cell. The tests use columns 0 connection ID, 1 device, 2 address, 3
  // port, 6 heartbeats and 7 state.
  static QString cell(QTableView *view, int row, int column) {
    return view->model()->index(row, column).data().toString();
  }
  // The row of the list whose device is `device`, -1 when there is none.
  static int rowOf(QTableView *view, const QString &device) {
    for (int row = 0; row < view->model()->rowCount(); ++row)
      if (cell(view, row, 1) == device)
        return row;
    return -1;
  }
  // Waits until the list shows the devices, online, and returns whether it does.
  static bool listed(QTableView *view, const QStringList &devices) {
    // The rows are looked up afresh in every round, so a device may turn up late or change its row
    // while this waits.
    return waitFor([&] {
      return std::all_of(devices.begin(), devices.end(), [&](const QString &device) {
        const int row = rowOf(view, device);
        // The row test comes first, so a device that isn't listed yet counts as not online and no
        // cell is read at row -1.
        return row >= 0 && cell(view, row, 7) == "在线";
      });
    });
  }
  // Commands are given without a CRC, which the window appends. The slot is read as soon as the
  // click returns, so this relies on the click running the whole exchange.
  std::string send(const char *command) {
    control<QLineEdit>("EditBox_Command")->setText(command);
    QTest::mouseClick(control<QPushButton>("Button_Send"), Qt::LeftButton);
    return window->answerSlot(LineKind::TcpServer).answer;
  }
  QString peerId() const { return control<QLineEdit>("EditBox_PeerId")->text(); }
};

TEST_F(WindowDevicesTest, TheListShowsTheFleetAndASelectedRowIsWhereSendGoes) {
  // Device n of a fleet registers as DTU000n and answers register address a with n * 100 + a.
  auto fleet = StartFleet(port, {"--count", "3"});
  ASSERT_TRUE(fleet);
  DeviceWindow *devices = openDevices();
  ASSERT_NE(devices, nullptr);
  QTableView *view = table(devices);
  // StartFleet() returns when the devices have registered from their side; the list may show them
  // a little later, hence the wait.
  ASSERT_TRUE(listed(view, {"DTU0001", "DTU0002", "DTU0003"}));

  QStringList captions;
  for (int column = 0; column < view->model()->columnCount(); ++column)
    captions << view->model()->headerData(column, Qt::Horizontal).toString();
  // This order is also what the column numbers passed to cell() rest on.
  EXPECT_EQ(captions.join('|'), "连接ID|设备|地址|端口|连接时间|最后收到|心跳|状态");
  const int second = rowOf(view, "DTU0002");
  EXPECT_TRUE(cell(view, second, 2).endsWith("127.0.0.1")) << cell(view, second, 2).toStdString();
  EXPECT_GT(cell(view, second, 3).toInt(), 0);

  // Register address 5 of device n holds n * 100 + 5.
  view->selectRow(second);
  // Selecting a row fills in the target's ID and port; the sends below go by that target.
  EXPECT_EQ(peerId(), cell(view, second, 0));
  EXPECT_EQ(control<QLineEdit>("EditBox_PeerPort")->text(), cell(view, second, 3));
  // The first ten digits are station 01, function 03, byte count 02 and the value: 2 * 100 + 5 =
  // 205 = 0x00CD. The CRC after them is left out of the comparison.
  EXPECT_EQ(send("010300050001").substr(0, 10), "01030200CD") << "205 from DTU0002";
  view->selectRow(rowOf(view, "DTU0003"));
  // 3 * 100 + 5 = 305 = 0x0131, so the answer shows that the target moved with the selection.
  EXPECT_EQ(send("010300050001").substr(0, 10), "0103020131") << "305 from DTU0003";

  // A device dialling in leaves the chosen target alone; one instance of the list.
  auto more = StartFleet(port, {"--count", "1", "--first", "7"});
  ASSERT_TRUE(more);
  ASSERT_TRUE(listed(view, {"DTU0007"}));
  // DTU0003 was selected before DTU0007 dialled in and is still the target.
  EXPECT_EQ(peerId(), cell(view, rowOf(view, "DTU0003"), 0));
  EXPECT_EQ(openDevices(), devices);
  EXPECT_EQ(window->findChildren<DeviceWindow *>().size(), 1);

  // An ID typed by hand that names no connection leaves the target to the next device.
  control<QLineEdit>("EditBox_PeerId")->selectAll();
  // The old ID is selected first, so the typed digits replace it instead of joining it.
  QTest::keyClicks(control<QLineEdit>("EditBox_PeerId"), "999");
  auto last = StartFleet(port, {"--count", "1", "--first", "8"});
  ASSERT_TRUE(last);
  ASSERT_TRUE(listed(view, {"DTU0008"}));
  EXPECT_EQ(peerId(), cell(view, rowOf(view, "DTU0008"), 0));
}

TEST_F(WindowDevicesTest, ARedialledTargetIsServedOnItsNewConnectionAndOneCanBeDisconnected) {
  auto fleet = StartFleet(port, {"--count", "2"});
  ASSERT_TRUE(fleet);
  QTableView *view = table(openDevices());
  ASSERT_TRUE(listed(view, {"DTU0001", "DTU0002"}));
  view->selectRow(rowOf(view, "DTU0002"));
  // Kept to tell the old connection from the new one: a redial gives the device another connection
  // ID.
  const QString before = peerId();

  // The command returns when the fleet has redialled; the window may take up the new connection
  // later, so the target's ID is waited for separately.
  ASSERT_TRUE(fleet->command("redial 2"));
  ASSERT_TRUE(waitFor([&] { return peerId() != before; })) << "the target stayed on the old link";
  // 2 * 100 + 1 = 201 = 0xC9: the ID in the box has changed and still leads to the same device.
  EXPECT_EQ(send("010300010001").substr(0, 10), "01030200C9") << "201 from DTU0002";

  // The context menu's one item closes the connection of the row it was opened on.
  const int first = rowOf(view, "DTU0001");
  // Armed before the menu is requested, so that it can act on the popup even if showing the menu
  // blocks the code below. Triggering an action from code does not close its menu, so the menu is
  // closed explicitly.
  QTimer::singleShot(50, [] {
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), "断开连接");
    menu->actions().front()->trigger();
    menu->close();
  });
  // The signal carries a position in the view's viewport, the coordinates visualRect() gives; the
  // centre of the cell picks DTU0001's row.
  emit view->customContextMenuRequested(view->visualRect(view->model()->index(first, 1)).center());
  // A closed connection keeps its row and turns "离线" (offline), so the row can still be found by
  // device name.
  EXPECT_TRUE(waitFor([&] { return cell(view, rowOf(view, "DTU0001"), 7) == "离线"; }));
  EXPECT_EQ(cell(view, rowOf(view, "DTU0002"), 7), "在线");
}

TEST_F(WindowDevicesTest, PollingAsksEachScriptsOwnDeviceAndSkipsAnAbsentOne) {
  QDir(runDirectory.path()).mkpath("script");
  auto writeScript = [&](const char *name, const char *device) {
    // The object is left without its closing brace so that a device key can be added; the brace
    // follows when the file is written.
    std::string json = R"({"站号":"0","数据类型":"0","寄存器":"40011","数值类型":"0",)"
                       R"("小数位数":"假","读写":"0","上行公式":"","下发公式":"")";
    // An empty name leaves the key out altogether, which makes the script follow the window's
    // target.
    if (*device)
      json += std::string(R"(,"设备":")") + device + "\"";
    QFile file(QDir(runDirectory.path()).filePath(QStringLiteral("script/%1.json").arg(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(Utf8ToCp936(json + "}")));
  };
  writeScript("one", "DTU0001");
  writeScript("three", "DTU0003");
  writeScript("absent", "DTU0009");
  writeScript("target", "");
  // A fresh window lists the scripts.
  openServerWindow();
  auto fleet = StartFleet(port, {"--count", "3"});
  ASSERT_TRUE(fleet);
  QTableView *view = table(openDevices());
  ASSERT_TRUE(listed(view, {"DTU0001", "DTU0002", "DTU0003"}));
  // No script names DTU0002, so a value of 210 can come from the target alone.
  view->selectRow(rowOf(view, "DTU0002"));

  // Finds a script's row by its name in column 0, anew on each call; null when there is none.
  auto row = [&](const char *name) {
    return control<QTreeWidget>("ListView_Scripts")
        ->findItems(QString::fromUtf8(name), Qt::MatchExactly, 0)
        .value(0);
  };
  ASSERT_NE(row("absent"), nullptr);
  QTest::mouseClick(control<QCheckBox>("CheckBox_ScriptPolling"), Qt::LeftButton);
  const bool polled = waitFor([&] {
    return !row("one")->text(1).isEmpty() && !row("three")->text(1).isEmpty() &&
           !row("absent")->text(1).isEmpty() && !row("target")->text(1).isEmpty();
  });
  // Polling is switched off before the result is asserted, so it also stops when the wait failed.
  QTest::mouseClick(control<QCheckBox>("CheckBox_ScriptPolling"), Qt::LeftButton);
  ASSERT_TRUE(polled);
  // Register 40011 is address 10.
  EXPECT_EQ(row("one")->text(1), "110");
  // 3 * 100 + 10 = 310; the other values follow the same way from their device numbers.
  EXPECT_EQ(row("three")->text(1), "310");
  EXPECT_EQ(row("target")->text(1), "210") << "a script without a device asks the target";
  EXPECT_EQ(row("absent")->text(1), "设备未连接");
  EXPECT_EQ(row("absent")->text(4), "") << "nothing came back for it";
}

TEST_F(WindowDevicesTest, SettingsEditedInTheListLandInSetupIniAndReachTheLine) {
  // Device 1 beats "FE" often; the line counts heartbeats only once it knows them.
  auto fleet =
      StartFleet(port, {"--count", "1", "--heartbeat", "FE", "--heartbeat-interval", "0.1"});
  ASSERT_TRUE(fleet);
  DeviceWindow *devices = openDevices();
  QTableView *view = table(devices);
  ASSERT_TRUE(listed(view, {"DTU0001"}));
  auto *maxConnections = devices->findChild<QSpinBox *>(QStringLiteral("SpinBox_MaxConnections"));
  auto *registration = devices->findChild<QComboBox *>(QStringLiteral("ComboBox_Registration"));
  auto *heartbeat = devices->findChild<QLineEdit *>(QStringLiteral("EditBox_Heartbeat"));
  auto *timeout = devices->findChild<QSpinBox *>(QStringLiteral("SpinBox_HeartbeatTimeout"));
  auto *show = devices->findChild<QCheckBox *>(QStringLiteral("CheckBox_ShowHeartbeat"));
  // The controls are checked together here because everything below dereferences them.
  ASSERT_TRUE(maxConnections && registration && heartbeat && timeout && show);
  EXPECT_EQ(maxConnections->value(), 8) << "read from setup.ini at start";
  EXPECT_EQ(registration->currentText(), "首包");
  EXPECT_EQ(heartbeat->text(), "");
  // The device is already beating, but the line has not been told what a heartbeat looks like, so
  // none is counted.
  EXPECT_EQ(cell(view, 0, 6), "0");

  // Reads the file again on each call, so it sees what an edit has just saved. A file that can't
  // be read counts as empty.
  const auto stored = [&] {
    return ReadDialInOptions(ReadWholeFile(runPath() / "setup.ini").value_or(""));
  };
  QTest::keyClick(heartbeat, Qt::Key_F);
  EXPECT_TRUE(stored().heartbeat.empty()) << "half a byte is not saved";
  QTest::keyClick(heartbeat, Qt::Key_E);
  EXPECT_EQ(stored().heartbeat, std::vector<uint8_t>{0xFE});
  // The list is refreshed by hand in each round, so the wait doesn't depend on when it would
  // refresh itself. At one beat every 0.1 s, two take a fraction of a second.
  EXPECT_TRUE(waitFor([&] {
    devices->refresh();
    return cell(view, 0, 6).toInt() >= 2;
  })) << "the line counts the heartbeats it was given";

  EXPECT_FALSE(control<QsciScintilla>("CodeStyleEdit_Log")->text().contains("心跳包"))
      << "counted, not logged, while the switch is off";

  maxConnections->setValue(5);
  registration->setCurrentIndex(2);
  // setCurrentIndex() does not emit activated(), which Qt reserves for a user's choice, so the
  // test emits it itself.
  emit registration->activated(2);
  timeout->setValue(90);
  QTest::mouseClick(show, Qt::LeftButton);
  const DialInOptions saved = stored();
  EXPECT_EQ(saved.maxConnections, 5);
  EXPECT_EQ(saved.registration, Registration::Prefix);
  // The heartbeat saved earlier must survive the later edits to the other settings.
  EXPECT_EQ(saved.heartbeat, std::vector<uint8_t>{0xFE});
  EXPECT_EQ(saved.heartbeatTimeoutSeconds, 90);
  EXPECT_TRUE(saved.logHeartbeats);

  EXPECT_TRUE(waitFor([&] {
    return control<QsciScintilla>("CodeStyleEdit_Log")->text().contains("心跳包");
  })) << "heartbeats are logged once the switch is on";

  // A new window reads them back into the list's controls.
  openWindow();
  // `devices`, `view` and the control pointers above belong to the previous window, so everything
  // is looked up again from here.
  DeviceWindow *again = openDevices();
  EXPECT_EQ(again->findChild<QSpinBox *>(QStringLiteral("SpinBox_MaxConnections"))->value(), 5);
  EXPECT_EQ(again->findChild<QComboBox *>(QStringLiteral("ComboBox_Registration"))->currentText(),
            "前缀");
  EXPECT_EQ(again->findChild<QLineEdit *>(QStringLiteral("EditBox_Heartbeat"))->text(), "FE");
  EXPECT_EQ(again->findChild<QSpinBox *>(QStringLiteral("SpinBox_HeartbeatTimeout"))->value(), 90);
  EXPECT_TRUE(again->findChild<QCheckBox *>(QStringLiteral("CheckBox_ShowHeartbeat"))->isChecked());
}

} // namespace
} // namespace telvaro
