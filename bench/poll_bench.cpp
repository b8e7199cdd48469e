// SPDX-License-Identifier: GPL-3.0-or-later
// One polling pass over 1,000 script files against a line that answers at once: what the program
// itself spends per script (listing, reading, parsing, building the request, the exchange's
// bookkeeping, checking, the formula and the row update in a real list widget).
#include "bench/counting_view.h"
#include "frame/codepage.h"
#include "lines/exchange.h"
#include "log/traffic_log.h"
#include "scripts/script_poller.h"

#include <QApplication>
#include <QHash>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace telvaro {
namespace {

namespace fs = std::filesystem;

constexpr int kScripts = 1000;

// Answers every read of one holding register of station 1 with the value 123.
class InstantLine : public Line {
public:
  explicit InstantLine(TrafficLog &log) : Line(LineKind::TcpClient, log, [] { return "100"; }) {}

protected:
  // The answer arrives in the first round of events after the request, as from a quick device.
  bool transmit(std::span<const uint8_t>) override {
    QTimer::singleShot(0, [this] { takeArrival(FrameBytes("010302007BF867")); });
    return true;
  }
};

class ListWindow : public PollWindow {
public:
  ListWindow(Line &line, const std::vector<fs::path> &paths) : line_(line) {
    for (const fs::path &path : paths) {
      auto *row = new QTreeWidgetItem(
          &list_, {QStringLiteral("script"), {}, QString::fromStdString(path.native())});
      rows_.insert(QString::fromStdString(path.native()), row);
    }
  }
  Line *lineForPolling() override { return &line_; }
  bool isPollingTicked() const override { return true; }
  void showResult(const fs::path &path, const std::string &value, const std::string &frame,
                  const std::string &answer) override {
    QTreeWidgetItem *row = rows_.value(QString::fromStdString(path.native()));
    row->setText(1, QString::fromStdString(value));
    row->setText(3, QString::fromStdString(frame));
    row->setText(4, QString::fromStdString(answer));
  }
  void setScriptControlsEnabled(bool) override {}
  void serveEvents() override {}

private:
  Line &line_;
  QTreeWidget list_;
  QHash<QString, QTreeWidgetItem *> rows_;
};

void runPass(benchmark::State &state, bool logOn) {
  const fs::path directory =
      fs::temp_directory_path() / ("telvaro-poll-bench-" + std::to_string(::getpid()));
  fs::create_directories(directory / "script");
  for (int i = 0; i < kScripts; ++i)
    std::ofstream(directory / "script" / ("s" + std::to_string(i) + ".json"), std::ios::binary)
        << Utf8ToCp936(R"({"站号":"0","数据类型":"0","寄存器":"40001","数值类型":"0",)"
                       R"("小数位数":"假","读写":"0","上行公式":"%s\/10","下发公式":""})");
  const ScriptStore store(directory);
  CountingView view;
  TrafficLog log(view, [logOn] { return LogOptions{logOn, true, true, true, true, true}; });
  InstantLine line(log);
  ListWindow window(line, store.list());
  ScriptPoller poller(store, window);
  for (auto _ : state)
    poller.runPass();
  // Seconds per script, shown with its unit ("36u" is 36 microseconds).
  state.counters["per_script"] = benchmark::Counter(
      kScripts, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  fs::remove_all(directory);
}

void passWithLog(benchmark::State &state) { runPass(state, true); }
void passWithoutLog(benchmark::State &state) { runPass(state, false); }
BENCHMARK(passWithLog)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(passWithoutLog)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

} // namespace
} // namespace telvaro

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
