// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "frame/answers.h"
#include "lines/exchange.h"
#include "lines/serial_line.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace telvaro {

// One serial setting a scan tries.
struct ScanSetting {
  int32_t baudRate = 9600;
  SerialParity parity = SerialParity::None;
  bool operator==(const ScanSetting &) const = default;
};

struct ScanPlan {
  // Serial settings in the order asked; on the TCP lines none (the stations alone are scanned).
  std::vector<ScanSetting> settings;
  int firstStation = 1;
  int lastStation = 247;
  // A register in the generator's notation; its area digit picks the read function.
  std::string registerText = "40001";
  int32_t marginMilliseconds = 50;
};

// How a scan reaches the serial port's settings; absent on the TCP lines.
struct ScanSerialPort {
  // What the port has when the scan starts: data and stop bits count in the wait, and the baud
  // rate and parity are put back at the end.
  SerialSettings settings;
  // Switches the port; false when the driver refuses.
  std::function<bool(const ScanSetting &)> change;
  // What the port has now, and why the last change was refused (code page 936).
  std::function<SerialSettings()> current;
  std::function<std::string()> refusal;
};
ScanSerialPort ScanPortOf(SerialLine &line);

// A device that answered.
struct ScanFind {
  std::chrono::system_clock::time_point time;
  std::optional<ScanSetting> setting;
  int station = 0;
  // The answer as hex text of its wire bytes.
  std::string answer;
  std::optional<uint8_t> exception;
};

struct ScanProgress {
  size_t done = 0;
  size_t total = 0;
  std::optional<ScanSetting> setting;
  int station = 0;
  // The waits still ahead, all in full: on a quiet bus nearly every station takes its whole wait.
  int64_t millisecondsLeft = 0;
};

// Bytes that came back but prove no device at a setting: a wrong check, another station's frame.
struct ScanNoise {
  std::optional<ScanSetting> setting;
  size_t count = 0;
};

enum class ScanEnd { Finished, Stopped, LineFailed };

struct ScanSummary {
  ScanEnd end = ScanEnd::Finished;
  size_t exchanges = 0;
  size_t found = 0;
  std::vector<ScanNoise> noise;
  // Settings the port refused; their stations were scanned at what the port kept.
  std::vector<ScanSetting> refused;
  std::chrono::milliseconds elapsed{0};
};

struct ScanEvents {
  std::function<void(const ScanProgress &)> progress;
  std::function<void(const ScanFind &)> found;
  // Once a scan: the first setting the port refused, what it kept and why (code page 936).
  std::function<void(const ScanSetting &asked, const SerialSettings &kept, const std::string &why)>
      refused;
};

// The read a scan sends to a station (station, function, data as hex text); empty when the
// register makes no read request.
std::string ScanRequest(int station, std::string_view registerText);

enum class ScanVerdict { Silent, Found, Noise };
struct ScanJudgement {
  ScanVerdict verdict = ScanVerdict::Silent;
  std::optional<uint8_t> exception;
};

// What an answer to a scan's read says: a whole frame with a right check from the station asked,
// carrying the request's function or its exception, proves a device; any other bytes are noise.
// `request` and `answer` are wire bytes.
ScanJudgement JudgeScanAnswer(Framing framing, std::span<const uint8_t> request,
                              std::span<const uint8_t> answer);

// How long a scan waits for one station. On the serial line: the request and the answer on the
// wire at the port's speed plus the margin (the request is still leaving the port when the wait
// starts). On the TCP lines the margin alone.
int32_t ScanWaitMilliseconds(Framing framing, const std::optional<SerialSettings> &serial,
                             std::string_view registerText, int32_t marginMilliseconds);

// Sends one short read to every station at every setting of a plan and reports who answers. Every
// exchange goes through the line, and so through the traffic log.
class BusScan {
public:
  BusScan(Line &line, std::optional<ScanSerialPort> serial, ScanPlan plan, ScanEvents events);

  // Runs to the end, or until stop() or a line that refuses a frame; serves events meanwhile.
  ScanSummary run();
  // Ends the scan after the exchange under way.
  void stop() { stopping_ = true; }

private:
  // False when the line refused the frame.
  bool scanStation(const std::optional<ScanSetting> &setting, int station, int32_t wait,
                   ScanNoise &noise, ScanSummary &summary);
  void applySetting(const ScanSetting &setting, ScanSummary &summary);
  int32_t waitFor(const std::optional<ScanSetting> &setting) const;

  Line &line_;
  std::optional<ScanSerialPort> serial_;
  ScanPlan plan_;
  ScanEvents events_;
  bool stopping_ = false;
  size_t done_ = 0;
  size_t total_ = 0;
};

} // namespace telvaro
