// SPDX-License-Identifier: GPL-3.0-or-later
// The fleet benchmark: a thousand simulated devices (tests/fixtures/fleet_devices.py) dial into a
// server line at once, each registering and sending a heartbeat every 30 s, while 20 scripts that
// name 20 of them are polled. Prints how long a device waits to be listed, whether every value
// came from its own device, the longest pause of the event loop and the memory per connection.
//   fleet_bench [DEVICES] [EXCHANGES]   (defaults 1000 and 10000)
// Polling goes on past EXCHANGES until a whole round of heartbeats has arrived during it, so the
// pause figure always holds a heartbeat burst of the whole fleet.
#include "bench/counting_view.h"
#include "bench/fleet_measures.h"
#include "frame/codepage.h"
#include "lines/pause.h"
#include "lines/socket_io.h"
#include "lines/tcp_server_line.h"
#include "log/traffic_log.h"
#include "scripts/script_poller.h"
#include "tests/support/peers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace telvaro {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kTimeoutMilliseconds = 1000;
// Connecting and registering a thousand devices takes about a second; this bounds a fleet that
// never gets there.
constexpr int kConnectMilliseconds = 60000;
// Two heartbeat rounds: polling that has seen none by then will not see one.
constexpr int kPollingLimitSeconds = 2 * kFleetHeartbeatSeconds + 30;

// The window as the poller sees it: the server line for the scripts that name their device.
class FleetWindow : public PollWindow {
public:
  explicit FleetWindow(TcpServerLine &line) : line_(line) {}
  Line *lineForPolling() override { return &line_; }
  TcpServerLine *serverLine() override { return &line_; }
  bool isPollingTicked() const override { return false; }
  void showResult(const fs::path &, const std::string &, const std::string &,
                  const std::string &) override {}
  void setScriptControlsEnabled(bool) override {}
  void serveEvents() override { QCoreApplication::processEvents(); }

private:
  TcpServerLine &line_;
};

struct Registrations {
  std::map<int64_t, Clock::time_point> connectedAt; // when the line took each connection
  std::vector<Clock::duration> waits;               // from connection to registration, each device
  Clock::time_point last;
  int64_t heartbeats = 0;
  int64_t lost = 0; // connections replaced, gone or offline
};

struct Polling {
  int64_t exchanges = 0;
  int64_t right = 0;
  int64_t fromAnotherDevice = 0;
  int64_t lost = 0;
  std::string firstFault;
};

void tally(Polling &polling, const std::map<fs::path, ExpectedRead> &expected,
           const PollResult &result) {
  ++polling.exchanges;
  const auto script = expected.find(result.path);
  if (script == expected.end()) {
    ++polling.lost;
    return;
  }
  const ExpectedRead &wanted = script->second;
  if (result.value == wanted.value && result.device == wanted.device) {
    ++polling.right;
    return;
  }
  const bool another = std::any_of(expected.begin(), expected.end(), [&](const auto &entry) {
    return entry.second.value == result.value;
  });
  ++(another ? polling.fromAnotherDevice : polling.lost);
  if (polling.firstFault.empty())
    polling.firstFault = wanted.device + " gave \"" + Cp936ToUtf8(result.value) + "\" for " +
                         wanted.value + " (device \"" + result.device + "\")";
}

bool waitFor(const std::function<bool()> &done, int limitMilliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.hasExpired(limitMilliseconds))
      return false;
    pauseServingMessages(5, PauseUnit::Milliseconds);
  }
  return true;
}

const char *verdict(bool met) { return met ? "met" : "MISSED"; }

int run(int devices, int64_t exchanges) {
  RaiseOpenFileLimit();
  CountingView view;
  TrafficLog log(view, [] { return LogOptions{}; });
  TcpServerLine line(
      log, [] { return std::to_string(kTimeoutMilliseconds); }, [] { return std::string(); });
  DialInOptions options;
  options.maxConnections = devices + devices / 5;
  options.registration = Registration::First;
  options.heartbeat = {0xFE};
  options.heartbeatTimeoutSeconds = 3 * kFleetHeartbeatSeconds;
  line.setDialIn(options);
  Registrations registrations;
  line.onDeviceEvent([&registrations](DeviceEvent event, const DialInConnection &connection) {
    const Clock::time_point now = Clock::now();
    switch (event) {
    case DeviceEvent::Connected:
      registrations.connectedAt[connection.id] = now;
      break;
    case DeviceEvent::Registered:
      registrations.waits.push_back(now - registrations.connectedAt[connection.id]);
      registrations.last = now;
      break;
    case DeviceEvent::Heartbeat:
      ++registrations.heartbeats;
      break;
    default:
      ++registrations.lost;
    }
  });
  if (!line.start("127.0.0.1", 0)) {
    std::fprintf(stderr, "the server line did not start: %s\n", line.lastError().c_str());
    return 2;
  }
  PauseMeter pause;
  pauseServingMessages(500, PauseUnit::Milliseconds);
  const long idleKb = ResidentKilobytes();

  pause.restart();
  const Clock::time_point fleetStart = Clock::now();
  std::optional<Fleet> fleet =
      StartFleet(line.listeningPort(),
                 {"--count", QString::number(devices), "--heartbeat", "FE", "--heartbeat-interval",
                  QString::number(kFleetHeartbeatSeconds)},
                 kConnectMilliseconds);
  const bool listed =
      fleet && waitFor([&] { return registrations.waits.size() >= static_cast<size_t>(devices); },
                       kConnectMilliseconds);
  if (!listed) {
    std::fprintf(stderr, "%zu of %d devices registered\n", registrations.waits.size(), devices);
    return 2;
  }
  const double connectPause = pause.longestPauseMilliseconds();
  const auto acceptedInPause =
      std::count_if(registrations.connectedAt.begin(), registrations.connectedAt.end(),
                    [&pause](const auto &entry) { return pause.withinLongest(entry.second); });
  const Clock::duration longestWait =
      *std::max_element(registrations.waits.begin(), registrations.waits.end());
  const Clock::duration allListed = registrations.last - fleetStart;
  const auto rows = line.connections();
  const auto named = std::count_if(rows.begin(), rows.end(), [](const DialInConnection &row) {
    return row.online && !row.device.empty();
  });
  // Settled, so the figure holds what the connections keep and not what accepting them churned.
  pauseServingMessages(1, PauseUnit::Seconds);
  const long heldKb = ResidentKilobytes();

  QTemporaryDir runDirectory;
  const std::map<fs::path, ExpectedRead> expected =
      WriteFleetScripts(runDirectory.path().toStdString(), devices);
  const ScriptStore store(runDirectory.path().toStdString());
  FleetWindow window(line);
  ScriptPoller poller(store, window);
  Polling polling;
  poller.onResult(
      [&polling, &expected](const PollResult &result) { tally(polling, expected, result); });
  const int64_t heartbeatsBefore = registrations.heartbeats;
  pause.restart();
  QElapsedTimer pollingClock;
  pollingClock.start();
  while ((polling.exchanges < exchanges || registrations.heartbeats - heartbeatsBefore < devices) &&
         !pollingClock.hasExpired(kPollingLimitSeconds * 1000LL))
    poller.runPass();
  const double pollingSeconds = pollingClock.elapsed() / 1000.0;
  const double pollingPause = pause.longestPauseMilliseconds();
  const int64_t heartbeatsDuring = registrations.heartbeats - heartbeatsBefore;
  const double perConnectionKb = static_cast<double>(heldKb - idleKb) / devices;

  std::printf("devices %d, heartbeat every %d s, %d scripts on %d of them\n", devices,
              kFleetHeartbeatSeconds, kFleetScripts, kFleetScripts);
  std::printf("listed: %lld of %d with their ID; longest connect-to-listed %.1f ms (goal < 5000: "
              "%s); all listed %.0f ms after the fleet started\n",
              static_cast<long long>(named), devices, Milliseconds(longestWait),
              verdict(longestWait < std::chrono::seconds(5)), Milliseconds(allListed));
  std::printf("polling: %lld exchanges in %.1f s (%.0f/s), right %lld, from another device "
              "%lld, lost %lld (goal 0: %s)\n",
              static_cast<long long>(polling.exchanges), pollingSeconds,
              polling.exchanges / pollingSeconds, static_cast<long long>(polling.right),
              static_cast<long long>(polling.fromAnotherDevice),
              static_cast<long long>(polling.lost),
              verdict(polling.fromAnotherDevice == 0 && polling.lost == 0));
  if (!polling.firstFault.empty())
    std::printf("  first fault: %s\n", polling.firstFault.c_str());
  std::printf("heartbeats during polling %lld; connections lost %lld\n",
              static_cast<long long>(heartbeatsDuring), static_cast<long long>(registrations.lost));
  std::printf("longest event-loop pause while polling: %.1f ms (goal < 50: %s)\n", pollingPause,
              verdict(pollingPause < 50));
  std::printf("longest event-loop pause while the fleet connected: %.1f ms, %lld connections "
              "taken in it\n",
              connectPause, static_cast<long long>(acceptedInPause));
  std::printf("resident: %ld kB idle, %ld kB holding %d: %.1f kB per connection (goal < 20: "
              "%s)\n",
              idleKb, heldKb, devices, perConnectionKb, verdict(perConnectionKb < 20));
  const bool correct = polling.lost == 0 && polling.fromAnotherDevice == 0 &&
                       polling.exchanges >= exchanges && named == devices;
  return correct ? 0 : 1;
}

} // namespace
} // namespace telvaro

int main(int argc, char *argv[]) {
  QCoreApplication application(argc, argv);
  const int devices = argc > 1 ? std::max(telvaro::kFleetScripts, std::atoi(argv[1])) : 1000;
  const int64_t exchanges = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10000;
  return telvaro::run(devices, exchanges);
}
