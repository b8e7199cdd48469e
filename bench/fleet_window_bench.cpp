// SPDX-License-Identifier: GPL-3.0-or-later
// The fleet against the real main window, offscreen: a thousand simulated devices dial into its
// server line with the device list open, then the window polls 20 scripts that name 20 of them, a
// pass a second, through a heartbeat round of the whole fleet. Prints how long until the list
// shows every device by its ID, the longest pause of the window, the memory per connection and
// whether every value the script list showed came from the script's own device.
//   fleet_window_bench [DEVICES] [SECONDS]   (defaults 1000 and 40)
#include "bench/fleet_measures.h"
#include "frame/codepage.h"
#include "lines/pause.h"
#include "lines/socket_io.h"
#include "tests/support/peers.h"
#include "ui/main_window.h"
#include "ui/system_text.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>

namespace telvaro {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kConnectMilliseconds = 60000;
// The list is looked at this often while it fills: looking costs the window time too.
constexpr int kListCheckMilliseconds = 50;

template <typename T> T *control(QWidget &window, const char *name) {
  return window.findChild<T *>(QString::fromLatin1(name));
}

void writeSettings(const QString &path) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly))
    file.write(QByteArray::fromStdString(Utf8ToCp936(
        "[TCP服务端]\r\n最多连接数=1200\r\n注册包=首包\r\n心跳包=FE\r\n心跳超时=90\r\n")));
}

// Rows of the device list that show a registration ID (column 设备).
int listedDevices(const QTableView &table) {
  const QAbstractItemModel &model = *table.model();
  int listed = 0;
  for (int row = 0; row < model.rowCount(); ++row)
    listed += !model.index(row, 1).data().toString().isEmpty();
  return listed;
}

// The heartbeats the list counted (column 心跳), over all its rows.
int64_t listedHeartbeats(const QTableView &table) {
  const QAbstractItemModel &model = *table.model();
  int64_t heartbeats = 0;
  for (int row = 0; row < model.rowCount(); ++row)
    heartbeats += model.index(row, 6).data().toLongLong();
  return heartbeats;
}

// Every value a script row took during polling, against the one its device gives.
struct RowValues {
  int64_t wrong = 0;
  std::string firstWrong;
};

int run(int devices, int seconds) {
  RaiseOpenFileLimit();
  QTemporaryDir directory;
  writeSettings(QDir(directory.path()).filePath("setup.ini"));
  const std::map<fs::path, ExpectedRead> expected =
      WriteFleetScripts(directory.path().toStdString(), devices);
  std::map<QString, ExpectedRead> byName;
  for (const auto &[path, read] : expected)
    byName[QString::fromStdString(path.stem().string())] = read;

  MainWindow window(toNativePath(directory.path()));
  window.show();
  const uint16_t port = ClosedTcpPort();
  control<QLineEdit>(window, "EditBox_Timeout")->setText(QStringLiteral("1000"));
  // Loopback only: the fleet is on this machine, and nothing else may reach the bench.
  control<QComboBox>(window, "ComboBox_LocalIp")->setEditText(QStringLiteral("127.0.0.1"));
  control<QLineEdit>(window, "EditBox_ListenPort")->setText(QString::number(port));
  QTest::mouseClick(control<QPushButton>(window, "Button_OpenServer"), Qt::LeftButton);
  auto *devicesButton = control<QPushButton>(window, "Button_Devices");
  if (control<QPushButton>(window, "Button_OpenServer")->text() != QStringLiteral("关闭") ||
      devicesButton == nullptr) {
    std::fprintf(stderr, "the server line did not open, or the window has no device list\n");
    return 2;
  }
  QTest::mouseClick(devicesButton, Qt::LeftButton);
  auto *table = control<QTableView>(window, "Table_Devices");
  if (table == nullptr) {
    std::fprintf(stderr, "the device list did not open\n");
    return 2;
  }
  PauseMeter pause;
  pauseServingMessages(1, PauseUnit::Seconds);
  const long idleKb = ResidentKilobytes();

  pause.restart();
  const Clock::time_point fleetStart = Clock::now();
  std::optional<Fleet> fleet =
      StartFleet(port,
                 {"--count", QString::number(devices), "--heartbeat", "FE", "--heartbeat-interval",
                  QString::number(kFleetHeartbeatSeconds)},
                 kConnectMilliseconds);
  QElapsedTimer listing;
  listing.start();
  while (fleet && listedDevices(*table) < devices && !listing.hasExpired(kConnectMilliseconds))
    pauseServingMessages(kListCheckMilliseconds, PauseUnit::Milliseconds);
  const Clock::duration allListed = Clock::now() - fleetStart;
  const double connectPause = pause.longestPauseMilliseconds();
  const int listed = listedDevices(*table);
  if (!fleet || listed < devices) {
    std::fprintf(stderr, "%d of %d devices listed%s\n", listed, devices,
                 fleet ? "" : "; the fleet did not connect");
    return 2;
  }
  pauseServingMessages(1, PauseUnit::Seconds);
  const long heldKb = ResidentKilobytes();

  auto *scripts = control<QTreeWidget>(window, "ListView_Scripts");
  RowValues values;
  QObject::connect(scripts, &QTreeWidget::itemChanged, [&](QTreeWidgetItem *row, int column) {
    if (column != 1 || row->text(1).isEmpty())
      return;
    const auto wanted = byName.find(row->text(0));
    if (wanted != byName.end() && row->text(1).toStdString() == wanted->second.value)
      return;
    ++values.wrong;
    if (values.firstWrong.empty())
      values.firstWrong = (row->text(0) + ": " + row->text(1)).toStdString();
  });
  auto *polling = control<QCheckBox>(window, "CheckBox_ScriptPolling");
  QTest::mouseClick(polling, Qt::LeftButton);
  pause.restart();
  pauseServingMessages(seconds, PauseUnit::Seconds);
  const double pollingPause = pause.longestPauseMilliseconds();
  const int64_t heartbeats = listedHeartbeats(*table);
  QTest::mouseClick(polling, Qt::LeftButton);
  int shown = 0;
  for (int row = 0; row < scripts->topLevelItemCount(); ++row) {
    const QTreeWidgetItem &item = *scripts->topLevelItem(row);
    const auto wanted = byName.find(item.text(0));
    shown += wanted != byName.end() && item.text(1).toStdString() == wanted->second.value;
  }
  const double perConnectionKb = static_cast<double>(heldKb - idleKb) / devices;

  std::printf("main window, offscreen, device list open: %d devices, heartbeat every %d s, %d "
              "scripts polled for %d s\n",
              devices, kFleetHeartbeatSeconds, kFleetScripts, seconds);
  std::printf("listed in the device list: %d, all %.0f ms after the fleet started (goal < 5000: "
              "%s)\n",
              listed, Milliseconds(allListed),
              allListed < std::chrono::seconds(5) ? "met" : "MISSED");
  // A row tells of a new value only when it differs from the one shown: every wrong value is
  // seen, whatever came between.
  std::printf("script rows: %d of %d show their device's value; wrong values seen during polling "
              "%lld (goal 0: %s)\n",
              shown, kFleetScripts, static_cast<long long>(values.wrong),
              values.wrong == 0 && shown == kFleetScripts ? "met" : "MISSED");
  if (!values.firstWrong.empty())
    std::printf("  first wrong: %s\n", values.firstWrong.c_str());
  std::printf("heartbeats counted in the device list: %lld\n", static_cast<long long>(heartbeats));
  std::printf("longest pause of the window while polling: %.1f ms (goal < 50: %s); while the "
              "fleet connected: %.1f ms\n",
              pollingPause, pollingPause < 50 ? "met" : "MISSED", connectPause);
  std::printf("resident: %ld kB idle, %ld kB holding %d: %.1f kB per connection (goal < 20: "
              "%s)\n",
              idleKb, heldKb, devices, perConnectionKb, perConnectionKb < 20 ? "met" : "MISSED");
  return values.wrong == 0 && shown == kFleetScripts ? 0 : 1;
}

} // namespace
} // namespace telvaro

int main(int argc, char *argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const int devices = argc > 1 ? std::max(telvaro::kFleetScripts, std::atoi(argv[1])) : 1000;
  const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 40;
  return telvaro::run(devices, seconds);
}
