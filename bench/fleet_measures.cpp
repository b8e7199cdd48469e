// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/fleet_measures.h"

#include "frame/codepage.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace telvaro {

namespace fs = std::filesystem;

// The first two fields of statm are the total and the resident size in pages. With 4096-byte
// pages, 2500 resident pages give 2500 * 4 = 10000 kB. If the file cannot be read the result is 0.
long ResidentKilobytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

double Milliseconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

std::string FleetDeviceId(int number) {
  char text[16];
  std::snprintf(text, sizeof text, "DTU%04d", number);
  return text;
}

std::map<fs::path, ExpectedRead> WriteFleetScripts(const fs::path &runDirectory, int devices) {
  std::map<fs::path, ExpectedRead> expected;
  fs::create_directories(runDirectory / "script");
  for (int k = 0; k < kFleetScripts; ++k) {
    // Integer division sets the step: 1000 devices give 50, so the scripts name devices 1, 51, up
    // to 951. Fewer devices than scripts would make the step 0 and name device 1 every time.
    const int number = 1 + k * (devices / kFleetScripts);
    const fs::path path = runDirectory / "script" / ("s" + std::to_string(k) + ".json");
    const std::string device = FleetDeviceId(number);
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the next one starts.
    std::ofstream(path, std::ios::binary)
        << Utf8ToCp936(R"({"站号":"0","数据类型":"0","寄存器":")" + std::to_string(40001 + k) +
                       R"(","数值类型":"0","小数位数":"假","读写":"1","上行公式":"",)"
                       R"("下发公式":"","设备":")" +
                       device + R"("})");
    // The mask keeps the value in 16 bits: device 951 with k = 19 gives 95119, which wraps to
    // 29583.
    expected[path] = {device, std::to_string((number * 100 + k) & 0xFFFF)};
  }
  return expected;
}

PauseMeter::PauseMeter() {
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(kTickMilliseconds);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    const Clock::time_point now = Clock::now();
    // The gap runs between consecutive ticks, so a pause counts only once the tick that ends it
    // has fired. Of equal gaps the first is kept.
    if (now - last_ > longestEnd_ - longestStart_) {
      longestStart_ = last_;
      longestEnd_ = now;
    }
    last_ = now;
  });
}

void PauseMeter::restart() {
  last_ = Clock::now();
  longestStart_ = last_;
  longestEnd_ = last_;
  timer_.start();
}

double PauseMeter::longestPauseMilliseconds() const {
  // A gap of 47 ms reports 42. Before the first tick the gap is 0, and the lower bound keeps that
  // from reading as -5.
  return std::max(0.0, Milliseconds(longestEnd_ - longestStart_) - kTickMilliseconds);
}

bool PauseMeter::withinLongest(Clock::time_point moment) const {
  return moment >= longestStart_ && moment <= longestEnd_;
}

} // namespace telvaro
