// SPDX-License-Identifier: GPL-3.0-or-later
// The trend window over a day at one poll a second: 20 scripts of 86,400 values each (a slow
// wave, noise, a spike at 03:00, an hour without answers in the fourth script of every five).
//   memory:  resident memory growth for the history, then with the window open on the day;
//   redraw:  the window's redraw of the whole day, reduction and painting, 30 times;
//   add:     one value for each of the 20 scripts added to the history, 1,000 times;
//   pauses:  a value a second for each script for SECONDS, the window open on 24 h; the longest
//            time the event loop went without serving a precise 1 ms timer, and the processor
//            time the window's thread used in it.
//   trend_bench [all|show] [SECONDS]   (default: all, 60 s; show keeps a day of 4 scripts open
//   for a screenshot for SECONDS)
#include "frame/codepage.h"
#include "scripts/trend_history.h"
#include "ui/trend_window.h"

#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>
#include <unistd.h>
#include <vector>

namespace telvaro {
namespace {

constexpr int64_t kDaySeconds = 86'400;

long residentKib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// The value of script `script` at second `second` of the day, as its device would give it.
std::string simulatedValue(size_t script, int64_t second, std::mt19937 &noise) {
  if (script % 5 == 3 && second >= 14 * 3600 && second < 15 * 3600)
    return Utf8ToCp936("报文效验错误");
  const double base = 20 + 5 * static_cast<double>(script);
  const double wave = 4 * std::sin(2 * M_PI * static_cast<double>(second) / kDaySeconds +
                                   static_cast<double>(script));
  const double jitter = std::normal_distribution<double>(0, 0.15)(noise);
  const double spike = script == 0 && second == 3 * 3600 ? 25 : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", base + wave + jitter + spike);
  return text;
}

// As the history names scripts: by their file names, UTF-8 on Linux.
std::string scriptName(size_t script, size_t scripts) {
  static const char *names[] = {"温度", "压力", "流量", "液位"};
  if (scripts <= 4)
    return names[script];
  return "脚本" + std::to_string(script + 1);
}

void fillDay(TrendHistory &history, size_t scripts, int64_t startMs) {
  std::mt19937 noise(7);
  for (int64_t second = 0; second < kDaySeconds; ++second)
    for (size_t script = 0; script < scripts; ++script)
      history.add(scriptName(script, scripts),
                  startMs + second * 1000 + static_cast<int64_t>(script),
                  simulatedValue(script, second, noise));
}

void showWindow(TrendWindow &window) {
  window.show();
  window.findChild<QComboBox *>("ComboBox_TrendRange")->setCurrentIndex(3);
  for (int i = 0; i < 10; ++i)
    QApplication::processEvents();
  window.redraw();
}

int64_t threadCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int runShow(int seconds) {
  TrendHistory history;
  fillDay(history, 4, QDateTime::currentMSecsSinceEpoch() - kDaySeconds * 1000);
  TrendWindow window(history, QStringLiteral("."));
  showWindow(window);
  QTimer::singleShot(seconds * 1000, qApp, &QApplication::quit);
  return QApplication::exec();
}

int runAll(int seconds) {
  constexpr size_t kScripts = 20;
  const long before = residentKib();
  TrendHistory history;
  const int64_t start = QDateTime::currentMSecsSinceEpoch() - kDaySeconds * 1000;
  fillDay(history, kScripts, start);
  const long withHistory = residentKib();
  TrendWindow window(history, QStringLiteral("."));
  showWindow(window);
  const long withWindow = residentKib();
  std::printf("memory: %zu scripts x %lld values: history +%.1f MB, with the window +%.1f MB\n",
              kScripts, static_cast<long long>(kDaySeconds), (withHistory - before) / 1024.0,
              (withWindow - before) / 1024.0);

  auto *view = window.findChild<QChartView *>("ChartView_Trend");
  std::vector<double> redraws;
  for (int i = 0; i < 30; ++i) {
    QElapsedTimer timer;
    timer.start();
    window.redraw();
    view->viewport()->repaint();
    redraws.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  std::vector<double> reductions;
  for (int i = 0; i < 30; ++i) {
    QElapsedTimer timer;
    timer.start();
    size_t points = 0;
    for (const TrendHistory::Series &series : history.series())
      points += ReduceToColumns(series.samples, window.shownRange(), 800).size();
    reductions.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    if (i == 0)
      std::printf("reduction: %zu points to draw\n", points);
  }
  std::printf("reduction of the day alone: median %.1f ms\n", median(reductions));
  std::vector<double> paints;
  for (int i = 0; i < 30; ++i) {
    QElapsedTimer timer;
    timer.start();
    view->viewport()->repaint();
    paints.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  std::printf("paint alone: median %.1f ms\n", median(paints));
  view->setRenderHint(QPainter::Antialiasing, false);
  paints.clear();
  for (int i = 0; i < 30; ++i) {
    QElapsedTimer timer;
    timer.start();
    view->viewport()->repaint();
    paints.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  std::printf("paint alone without antialiasing: median %.1f ms\n", median(paints));
  view->setRenderHint(QPainter::Antialiasing, true);
  std::printf("redraw of the day: median %.1f ms, longest %.1f ms (reduce, hand to Qt Charts, "
              "paint)\n",
              median(redraws), *std::max_element(redraws.begin(), redraws.end()));

  int64_t second = kDaySeconds;
  QElapsedTimer adding;
  adding.start();
  constexpr int kRounds = 1000;
  std::mt19937 noise(11);
  for (int round = 0; round < kRounds; ++round, ++second)
    for (size_t script = 0; script < kScripts; ++script)
      history.add(scriptName(script, kScripts), start + second * 1000,
                  simulatedValue(script, second, noise));
  std::printf("adding one value to each of %zu scripts: %.2f us\n", kScripts,
              static_cast<double>(adding.nsecsElapsed()) / 1e3 / kRounds);

  // The window's own timer redraws when values came; a value a second per script.
  QTimer feed;
  feed.setTimerType(Qt::PreciseTimer);
  feed.setInterval(1000);
  QObject::connect(&feed, &QTimer::timeout, [&] {
    for (size_t script = 0; script < kScripts; ++script)
      history.add(scriptName(script, kScripts), start + second * 1000,
                  simulatedValue(script, second, noise));
    ++second;
  });
  // Wall time and the processor time of this thread between ticks: on a machine busy with other
  // work the first also holds the time the system gave to others, the second only the window's.
  QElapsedTimer sinceTick;
  int64_t lastCpu = 0;
  qint64 longest = 0;
  int64_t longestCpu = 0;
  int64_t cpuOfLongest = 0;
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  probe.setInterval(1);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const int64_t cpu = threadCpuNs();
    if (sinceTick.isValid()) {
      const qint64 wall = sinceTick.nsecsElapsed();
      if (wall > longest)
        cpuOfLongest = cpu - lastCpu;
      longest = std::max(longest, wall);
      longestCpu = std::max(longestCpu, cpu - lastCpu);
    }
    sinceTick.start();
    lastCpu = cpu;
  });
  feed.start();
  probe.start();
  QTimer::singleShot(seconds * 1000, qApp, &QApplication::quit);
  QApplication::exec();
  std::printf("pauses: %d s of a value a second per script, window on 24 h: longest gap between "
              "1 ms ticks %.1f ms (of which this thread ran %.1f ms); most processor time "
              "between two ticks %.1f ms; resident +%.1f MB\n",
              seconds, static_cast<double>(longest) / 1e6, static_cast<double>(cpuOfLongest) / 1e6,
              static_cast<double>(longestCpu) / 1e6, (residentKib() - before) / 1024.0);
  return 0;
}

} // namespace
} // namespace telvaro

int main(int argc, char *argv[]) {
  QApplication application(argc, argv);
  const std::string mode = argc > 1 ? argv[1] : "all";
  const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 60;
  if (mode == "show")
    return telvaro::runShow(seconds);
  return telvaro::runAll(seconds);
}
