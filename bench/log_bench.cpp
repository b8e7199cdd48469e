// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of one traffic log record with every switch on, into a view that only counts the bytes it
// is given: the formatting, code page conversion and counting that every exchange pays twice.
#include "bench/counting_view.h"
#include "log/traffic_log.h"

#include <benchmark/benchmark.h>

namespace telvaro {
namespace {

void recordEverySwitchOn(benchmark::State& state) {
  CountingView view;
  const LogOptions everyOn{true, true, true, true, true, true};
  TrafficLog log(view, [&] { return everyOn; });
  const LogDirection directions[] = {LogDirection::Sent, LogDirection::Received,
                                     LogDirection::NoAnswer};
  const char* frames[] = {"010300000001840A", "010302007BF867", ""};
  size_t i = 0;
  for (auto _ : state) {
    log.record(directions[i % 3], frames[i % 3], LineKind::Serial);
    ++i;
  }
  benchmark::DoNotOptimize(view.bytes);
  state.counters["bytes_per_record"] =
      benchmark::Counter(static_cast<double>(view.bytes) / static_cast<double>(i));
}
BENCHMARK(recordEverySwitchOn)->Iterations(1'000'000)->Repetitions(5)->ReportAggregatesOnly(true);

void recordDecimalDisplay(benchmark::State& state) {
  CountingView view;
  const LogOptions decimal{true, true, true, true, true, false};
  TrafficLog log(view, [&] { return decimal; });
  for (auto _ : state)
    log.record(LogDirection::Received, "0103080102030405060708F1E2", LineKind::TcpClient);
  benchmark::DoNotOptimize(view.bytes);
}
BENCHMARK(recordDecimalDisplay)->Iterations(1'000'000);

} // namespace
} // namespace telvaro

BENCHMARK_MAIN();
