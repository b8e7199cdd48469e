// SPDX-License-Identifier: GPL-3.0-or-later
// Answer latency of the lines against pymodbus, next to a plain blocking client on the same device
// in the same run: 2,000 exchanges of 010300000001840A over TCP (TcpClientLine against a POSIX
// socket), 2,000 of the same read in Modbus TCP (TcpClientLine framing it against a POSIX socket
// sending the MBAP frame), 1,000 over a socat pty pair (SerialLine against plain write and read on
// the pty). Every exchange is logged with every log switch on, as in use.
// Reported per case: median and 99th percentile of one round trip, in microseconds.
//
// bench/exchange_bench.sh starts the devices and passes them in (--tcp-port=N --mbap-port=N
// --pty=PATH): started
// from here, their pipes and process handles would sit in the event loop's poll set beside the
// line's socket and make every wait of the line dearer than it is in the program.
#include "lines/serial_line.h"
#include "lines/tcp_client_line.h"
#include "log/traffic_log.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace telvaro {
namespace {

constexpr char kRequest[] = "010300000001840A";
constexpr char kAnswer[] = "010302007BF867";
const uint8_t kRequestBytes[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
constexpr size_t kAnswerLength = 7;
constexpr int kTcpExchanges = 2000;
constexpr int kSerialExchanges = 1000;
constexpr int kWarmUp = 100;

using Clock = std::chrono::steady_clock;

class DiscardingView : public LogView {
public:
  void appendText(std::string_view) override {}
  void moveCaretToLastLine() override {}
  void setText(std::string_view) override {}
  size_t textLength() const override { return 0; }
  std::pair<size_t, size_t> selection() const override { return {0, 0}; }
  void select(size_t, size_t) override {}
  std::optional<std::pair<size_t, size_t>> findWholeWord(std::string_view, size_t) const override {
    return std::nullopt;
  }
};

uint16_t tcpPort = 0;
uint16_t mbapPort = 0;
std::string ptyPath;
std::map<std::string, double> medians;

DiscardingView view;
TrafficLog trafficLog(view, [] { return LogOptions{}; });

// Runs `roundTrip` for every iteration, timing each one, and reports median and 99th percentile.
template <typename RoundTrip>
void measure(benchmark::State &state, const std::string &name, RoundTrip roundTrip) {
  for (int i = 0; i < kWarmUp; ++i)
    if (!roundTrip()) {
      state.SkipWithError("no answer during the warm-up");
      return;
    }
  std::vector<double> micros;
  size_t failures = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const bool answered = roundTrip();
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    failures += !answered;
  }
  std::sort(micros.begin(), micros.end());
  const double median = micros[micros.size() / 2];
  const double p99 = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  medians[name] = median;
  state.counters["median_us"] = median;
  state.counters["p99_us"] = p99;
  state.counters["failures"] = static_cast<double>(failures);
}

void tcpClientLine(benchmark::State &state) {
  TcpClientLine line(trafficLog, [] { return std::string("1000"); });
  if (!line.connectTo("127.0.0.1", tcpPort)) {
    state.SkipWithError("connect failed");
    return;
  }
  measure(state, "tcp_line", [&] { return line.exchangeFrame(kRequest) == kAnswer; });
}

// The same read as a Modbus TCP request; the line numbers its transactions itself, the plain
// client sends one fixed id, as a minimal client would.
constexpr char kCommand[] = "010300000001";
const uint8_t kMbapRequest[] = {0x00, 0x01, 0x00, 0x00, 0x00, 0x06,
                                0x01, 0x03, 0x00, 0x00, 0x00, 0x01};
constexpr size_t kMbapAnswerLength = 11;

void tcpClientLineModbusTcp(benchmark::State &state) {
  TcpClientLine line(trafficLog, [] { return std::string("1000"); });
  if (!line.connectTo("127.0.0.1", mbapPort)) {
    state.SkipWithError("connect failed");
    return;
  }
  line.setFraming(Framing::ModbusTcp);
  measure(state, "mbap_line", [&] { return line.exchange(kCommand).size() == 2 * kMbapAnswerLength; });
}

// Reads until `length` bytes have come, or a second has passed.
bool readAnswer(int fd, size_t length) {
  uint8_t buffer[256];
  size_t got = 0;
  while (got < length) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 1000) <= 0)
      return false;
    const ssize_t n = read(fd, buffer + got, sizeof buffer - got);
    if (n <= 0)
      return false;
    got += static_cast<size_t>(n);
  }
  return got == length;
}

// A connected blocking socket to the device on `port`, or -1.
int connectPlain(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void plainSocketModbusTcp(benchmark::State &state) {
  const int fd = connectPlain(mbapPort);
  if (fd < 0) {
    state.SkipWithError("connect failed");
    return;
  }
  measure(state, "mbap_plain", [&] {
    return send(fd, kMbapRequest, sizeof kMbapRequest, 0) == sizeof kMbapRequest &&
           readAnswer(fd, kMbapAnswerLength);
  });
  close(fd);
}

void plainSocket(benchmark::State &state) {
  const int fd = connectPlain(tcpPort);
  if (fd < 0) {
    state.SkipWithError("connect failed");
    return;
  }
  measure(state, "tcp_plain", [&] {
    return send(fd, kRequestBytes, sizeof kRequestBytes, 0) == sizeof kRequestBytes &&
           readAnswer(fd, kAnswerLength);
  });
  close(fd);
}

void serialLine(benchmark::State &state) {
  SerialLine line(trafficLog, [] { return std::string("1000"); }, {{1, ptyPath}});
  SerialSettings settings;
  settings.baudRate = 115200;
  if (!line.open(settings)) {
    state.SkipWithError("open failed");
    return;
  }
  measure(state, "serial_line", [&] { return line.exchangeFrame(kRequest) == kAnswer; });
}

void plainSerial(benchmark::State &state) {
  const int fd = open(ptyPath.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) {
    state.SkipWithError("open failed");
    return;
  }
  termios settings{};
  tcgetattr(fd, &settings);
  cfmakeraw(&settings);
  tcsetattr(fd, TCSANOW, &settings);
  measure(state, "serial_plain", [&] {
    tcflush(fd, TCIOFLUSH);
    return write(fd, kRequestBytes, sizeof kRequestBytes) == sizeof kRequestBytes &&
           readAnswer(fd, kAnswerLength);
  });
  close(fd);
}

BENCHMARK(tcpClientLine)->Iterations(kTcpExchanges)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(plainSocket)->Iterations(kTcpExchanges)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(tcpClientLineModbusTcp)
    ->Iterations(kTcpExchanges)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(plainSocketModbusTcp)
    ->Iterations(kTcpExchanges)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(serialLine)->Iterations(kSerialExchanges)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(plainSerial)->Iterations(kSerialExchanges)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
} // namespace telvaro

int main(int argc, char **argv) {
  using namespace telvaro;
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.starts_with("--tcp-port="))
      tcpPort = static_cast<uint16_t>(std::stoi(std::string(argument.substr(11))));
    else if (argument.starts_with("--mbap-port="))
      mbapPort = static_cast<uint16_t>(std::stoi(std::string(argument.substr(12))));
    else if (argument.starts_with("--pty="))
      ptyPath = argument.substr(6);
  }
  if (tcpPort == 0 || mbapPort == 0 || ptyPath.empty()) {
    std::fprintf(stderr, "usage: exchange_bench --tcp-port=N --mbap-port=N --pty=PATH (see "
                         "exchange_bench.sh)\n");
    return 2;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const auto ratio = [](const char *ours, const char *plain) {
    if (medians.count(ours) && medians.count(plain) && medians[plain] > 0)
      std::printf("%s / %s median ratio: %.3f\n", ours, plain, medians[ours] / medians[plain]);
  };
  ratio("tcp_line", "tcp_plain");
  ratio("mbap_line", "mbap_plain");
  ratio("serial_line", "serial_plain");
  return 0;
}
