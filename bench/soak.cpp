// SPDX-License-Identifier: GPL-3.0-or-later
// The soak: the real main window, offscreen, against a pymodbus device over the TCP client line:
// repeat sending every 50 ms for some minutes, then script polling for as long. Prints the
// resident memory at the start and end of each phase, the log's size and the exchanges made.
//   soak [MINUTES_PER_PHASE]   (default 10)
#include "frame/codepage.h"
#include "lines/pause.h"
#include "tests/support/peers.h"
#include "ui/main_window.h"
#include "ui/system_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace telvaro {
namespace {

// Drives the real main window through its own widgets, with simulated mouse clicks, against a
// local Modbus TCP device and measures how the resident memory of the process moves. main hands
// the minutes to soak, which starts the device, fills a temporary run directory, builds the window
// on it, opens the client line and calls run once per kind of traffic. Both phases share one
// process, window and device, so the second starts from whatever memory the first left in use. The
// table is printed after both have ended.
long residentKilobytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// The text is given in UTF-8 and stored in code page 936. QFile creates no folders, so soak makes
// "script" before it writes the script files.
void writeFile(const QString &path, const char *utf8) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly))
    file.write(QByteArray::fromStdString(Utf8ToCp936(utf8)));
}

// The figures of one phase. The counters stay as the text the window shows, and logBytes is the
// size of the log view's text, not of a file.
struct Phase {
  long startKb = 0;
  long endKb = 0;
  qsizetype logBytes = 0;
  QString sent;
  QString received;
};

// Searches the whole widget tree by object name and type together; a name that differs in one
// letter finds nothing and gives null.
template <typename T> T *control(MainWindow &window, const char *name) {
  return window.findChild<T *>(QString::fromLatin1(name));
}

// The toggle has to be off on entry: the first click turns the traffic on and the second turns it
// off again, which leaves the window ready for the next phase.
Phase run(MainWindow &window, const char *toggle, int minutes) {
  Phase phase;
  auto *log = control<QsciScintilla>(window, "CodeStyleEdit_Log");
  QTest::mouseClick(control<QPushButton>(window, "Button_Clear"), Qt::LeftButton);
  // Settle first, so that the start figure holds the phase's working set and not its growth.
  QTest::mouseClick(control<QCheckBox>(window, toggle), Qt::LeftButton);
  pauseServingMessages(10, PauseUnit::Seconds);
  phase.startKb = residentKilobytes();
  QElapsedTimer clock;
  clock.start();
  // The clock is looked at between one-second slices, so a phase may run about a second over. The
  // LL suffix makes the product 64 bits wide: 10 minutes are 600,000 ms.
  while (clock.elapsed() < minutes * 60'000LL)
    pauseServingMessages(1, PauseUnit::Seconds);
  // Taken while the traffic still runs, as the start figure was, so that both describe the same
  // state of work.
  phase.endKb = residentKilobytes();
  QTest::mouseClick(control<QCheckBox>(window, toggle), Qt::LeftButton);
  // Leaves an exchange under way time to end before the log and the counters are read.
  pauseServingMessages(1, PauseUnit::Seconds);
  phase.logBytes = log->text().toUtf8().size();
  auto *status = control<QTreeWidget>(window, "ListView_LineStatus");
  // These counters run on from phase to phase, so the polling row also holds the bytes of the
  // repeat phase.
  phase.sent = status->topLevelItem(2)->text(1);
  phase.received = status->topLevelItem(2)->text(2);
  return phase;
}

int soak(int minutes) {
  auto device = StartModbusTcpDevice();
  if (!device) {
    std::fprintf(stderr, "the pymodbus device did not start\n");
    return 1;
  }
  QTemporaryDir directory;
  const QDir folder(directory.path());
  folder.mkpath("script");
  writeFile(folder.filePath("setup.ini"),
            "[数据接收]\r\n显示数据=真\r\n显示时间=真\r\n显示类型=真\r\n显示长度=真\r\n"
            "显示发送=真\r\n十六进制显示=真\r\n\r\n[收发模式]\r\n轮询时间=50\r\n超时时间=300\r\n");
  writeFile(folder.filePath("script/温度.json"),
            R"({"站号":"0","数据类型":"0","寄存器":"40001","数值类型":"0","小数位数":"假",)"
            R"("读写":"1","上行公式":"%s\/10","下发公式":""})");
  writeFile(folder.filePath("script/压力.json"),
            R"({"站号":"0","数据类型":"0","寄存器":"40004","数值类型":"6","小数位数":"1",)"
            R"("读写":"1","上行公式":"","下发公式":""})");
  writeFile(folder.filePath("script/阀门.json"),
            R"({"站号":"0","数据类型":"1","寄存器":"00001","数值类型":"假","小数位数":"假",)"
            R"("读写":"0","上行公式":"假","下发公式":"假"})");

  MainWindow window(toNativePath(directory.path()));
  window.show();
  control<QLineEdit>(window, "EditBox_RemoteIp")->setText("127.0.0.1");
  control<QLineEdit>(window, "EditBox_RemotePort")->setText(QString::number(device->port));
  QTest::mouseClick(control<QPushButton>(window, "Button_OpenClient"), Qt::LeftButton);
  QTest::mouseClick(control<QRadioButton>(window, "RadioBox_TcpClient"), Qt::LeftButton);
  // The button's caption is the test for an open line: it must read "关闭" straight after the
  // clicks, or the soak ends before any phase.
  if (control<QPushButton>(window, "Button_OpenClient")->text() != QStringLiteral("关闭")) {
    std::fprintf(stderr, "the client line did not open\n");
    return 1;
  }

  const Phase repeat = run(window, "CheckBox_RepeatSend", minutes);
  const Phase polling = run(window, "CheckBox_ScriptPolling", minutes);
  std::printf("phase          minutes  RSS start  RSS end  growth   log (UTF-8)  bytes "
              "sent/received (total)\n");
  for (const auto &[name, phase] :
       {std::pair{"repeat 50 ms", repeat}, std::pair{"polling", polling}})
    std::printf("%-14s %7d  %6ld kB %6ld kB %6ld kB %8lld B   %s / %s\n", name, minutes,
                phase.startKb, phase.endKb, phase.endKb - phase.startKb,
                static_cast<long long>(phase.logBytes), qPrintable(phase.sent),
                qPrintable(phase.received));
  // A device that died during the soak turns the status to 1, although the table has been printed
  // by then.
  return device->process->running() ? 0 : 1;
}

} // namespace
} // namespace telvaro

int main(int argc, char *argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  // atoi gives 0 for a word that is no number, and max lifts that to one minute.
  const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  return telvaro::soak(minutes);
}
