// SPDX-License-Identifier: GPL-3.0-or-later
// The traffic log of the real main window, offscreen, fed records as the lines feed them, with
// every switch on (time, type, length, sent lines, hex display, the log file) and the ceiling of
// setup.ini ("最多行数", 100,000 unless given):
//   memory: resident memory after 100,000 and after 1,000,000 records (a sent frame, its answer;
//           one answer in fifty an exception, which gets a note);
//   pauses: records at 1,000 per second for a minute, the view filled to just below its ceiling
//           first so that the oldest lines are dropped during the minute; the longest time the
//           event loop went without serving a 1 ms timer, and the time each drop took.
//   log_ceiling_bench [memory|pauses|both] [SECONDS]   (default: both, 60 s)
#include "frame/codepage.h"
#include "log/traffic_log.h"
#include "ui/main_window.h"
#include "ui/system_text.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace telvaro {
namespace {

constexpr const char *kRequest = "010300000001840A";
constexpr const char *kAnswer = "010302007BF867";
constexpr const char *kException = "018302C0F1";

long residentKib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// A run directory whose setup.ini turns every switch on.
struct RunDirectory {
  QTemporaryDir directory;
  explicit RunDirectory(int maxLines) {
    QFile file(QDir(directory.path()).filePath("setup.ini"));
    if (!file.open(QIODevice::WriteOnly))
      return;
    file.write(QByteArray::fromStdString(Utf8ToCp936(
        "[数据接收]\r\n显示数据=真\r\n显示时间=真\r\n显示类型=真\r\n显示长度=真\r\n显示发送=真\r\n"
        "十六进制显示=真\r\n记录到文件=真\r\n最多行数=" +
        std::to_string(maxLines) + "\r\n")));
  }
  qint64 logFileBytes() const {
    qint64 bytes = 0;
    for (const QFileInfo &info : QDir(directory.filePath("log")).entryInfoList(QDir::Files))
      bytes += info.size();
    return bytes;
  }
};

// One exchange's records: the request and its answer.
void recordExchange(TrafficLog &log, long index) {
  log.record(LogDirection::Sent, kRequest, LineKind::TcpClient);
  log.record(LogDirection::Received, index % 50 == 49 ? kException : kAnswer, LineKind::TcpClient,
             kRequest);
}

qint64 threadCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<qint64>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void serveEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

int memory(int maxLines) {
  RunDirectory run(maxLines);
  MainWindow window(toNativePath(run.directory.path()));
  window.show();
  serveEvents();
  const long startKib = residentKib();
  std::printf(
      "records     RSS (KiB)  growth from start  lines in view  view text (B)  log file (B)\n");
  std::printf("%9d  %9ld\n", 0, startKib);
  long records = 0;
  for (const long target : {100'000L, 1'000'000L}) {
    // Events are served every 500 records, so the view lays out and paints as it does in use.
    while (records < target) {
      recordExchange(window.trafficLog(), records / 2);
      records += 2;
      if (records % 500 == 0)
        serveEvents();
    }
    serveEvents();
    auto *view = window.findChild<QsciScintilla *>("CodeStyleEdit_Log");
    std::printf("%9ld  %9ld  %17ld  %13d  %13lld  %12lld\n", records, residentKib(),
                residentKib() - startKib, view->lines() - 1, static_cast<long long>(view->length()),
                static_cast<long long>(run.logFileBytes()));
  }
  return 0;
}

int pauses(int maxLines, int seconds) {
  RunDirectory run(maxLines);
  MainWindow window(toNativePath(run.directory.path()));
  window.show();
  auto *view = window.findChild<QsciScintilla *>("CodeStyleEdit_Log");
  TrafficLog &log = window.trafficLog();
  // Up to a hundred lines below the ceiling, so that the first drop comes at once.
  long index = 0;
  while (view->lines() - 1 < maxLines - 100) {
    recordExchange(log, index++);
    if (index % 250 == 0)
      serveEvents();
  }
  serveEvents();

  // Records come by a 10 ms timer that catches up with the clock: 1,000 a second on average
  // whatever the timer's jitter, as the lines' answers arrive between other events.
  QElapsedTimer clock;
  long recorded = 0;
  std::vector<qint64> drops;
  QTimer feeder;
  feeder.setInterval(10);
  QObject::connect(&feeder, &QTimer::timeout, [&] {
    const long due = clock.elapsed();
    while (recorded < due) {
      const int before = view->lines();
      QElapsedTimer one;
      one.start();
      recordExchange(log, index++);
      if (view->lines() < before)
        drops.push_back(one.nsecsElapsed());
      recorded += 2;
    }
  });
  // The event loop's longest absence: the gap between the ticks of a precise 1 ms timer, less the
  // millisecond it is due.
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  ticker.setInterval(1);
  // The thread's CPU time within the longest gap tells the program's own work from the time the
  // system gave the processor to others.
  QElapsedTimer sinceTick;
  qint64 longestNs = 0;
  qint64 longestCpuNs = 0;
  qint64 cpuAtTick = threadCpuNs();
  std::vector<qint64> gaps;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 gap = sinceTick.nsecsElapsed();
    const qint64 cpu = threadCpuNs();
    sinceTick.restart();
    gaps.push_back(gap);
    if (gap > longestNs) {
      longestNs = gap;
      longestCpuNs = cpu - cpuAtTick;
    }
    cpuAtTick = cpu;
  });
  QEventLoop loop;
  QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
  clock.start();
  sinceTick.start();
  feeder.start();
  ticker.start();
  loop.exec();

  std::sort(gaps.begin(), gaps.end());
  auto percentile = [&](double p) {
    return gaps.empty() ? 0.0
                        : static_cast<double>(
                              gaps[static_cast<size_t>(p * static_cast<double>(gaps.size() - 1))]) /
                              1e6;
  };
  std::printf("records in %d s: %ld (%.0f per second), lines in view at the end: %d\n", seconds,
              recorded, static_cast<double>(recorded) / seconds, view->lines() - 1);
  std::printf("gaps between 1 ms ticks: median %.2f ms, 99th %.2f ms, 99.9th %.2f ms, longest "
              "%.2f ms (%.2f ms of it on the processor)\n",
              percentile(0.5), percentile(0.99), percentile(0.999),
              static_cast<double>(longestNs) / 1e6, static_cast<double>(longestCpuNs) / 1e6);
  std::printf("drops of the oldest lines: %zu, each (ms):", drops.size());
  for (const qint64 drop : drops)
    std::printf(" %.2f", static_cast<double>(drop) / 1e6);
  std::printf("\n");
  return 0;
}

} // namespace
} // namespace telvaro

int main(int argc, char *argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const std::string what = argc > 1 ? argv[1] : "both";
  const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 60;
  const int maxLines = 100'000;
  if (what == "memory" || what == "both")
    telvaro::memory(maxLines);
  if (what == "pauses" || what == "both")
    telvaro::pauses(maxLines, seconds);
  return 0;
}
