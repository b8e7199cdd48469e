// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/bus_scan.h"

#include "frame/frame_bytes.h"
#include "frame/requests.h"

#include <algorithm>
#include <limits>

namespace telvaro {

namespace {

// A device that refuses a request answers with the function and this bit set: 0x03 comes back as
// 0x83.
constexpr uint8_t kExceptionFlag = 0x80;
// Station, function, byte count.
constexpr size_t kReadAnswerHead = 3;

// The first character is the area digit: 0 and 1 are the bit areas, so "40001" counts as a
// register. Empty text counts as a register too.
bool readsBits(std::string_view registerText) {
  return !registerText.empty() && (registerText.front() == '0' || registerText.front() == '1');
}

} // namespace

std::string ScanRequest(int station, std::string_view registerText) {
  return BuildReadRequest(std::to_string(station), registerText,
                          readsBits(registerText) ? "1" : "0", "0");
}

// The settings are a snapshot taken now, which run() puts back at the end; the functions ask the
// line each time. They hold `line` by reference, so it must outlive the returned port and the scan
// that takes it.
ScanSerialPort ScanPortOf(SerialLine &line) {
  return ScanSerialPort{line.settings(),
                        [&line](const ScanSetting &setting) {
                          return line.changeSpeed(setting.baudRate, setting.parity);
                        },
                        [&line] { return line.settings(); }, [&line] { return line.lastError(); }};
}

ScanJudgement JudgeScanAnswer(Framing framing, std::span<const uint8_t> request,
                              std::span<const uint8_t> answer) {
  // The default judgement is Silent, so a station that sends nothing does not count as noise.
  if (answer.empty())
    return {};
  const std::optional<FrameContent> asked = UnwrapFrame(framing, request);
  const std::optional<FrameContent> came = UnwrapFrame(framing, answer);
  // A bus that echoes what it is sent hands back the request itself: a whole frame from the
  // station asked, but no device's.
  const bool echo = std::ranges::equal(request, answer);
  // Both messages need a station and a function byte before the code below may index them.
  if (!asked || asked->message.size() < 2 || !came || came->message.size() < 2 || echo)
    return {ScanVerdict::Noise, std::nullopt};
  const std::vector<uint8_t> &message = came->message;
  const uint8_t function = asked->message[1];
  if (message[0] != asked->message[0])
    return {ScanVerdict::Noise, std::nullopt};
  if (message[1] == function)
    return {ScanVerdict::Found, std::nullopt};
  // A refusal proves a device as well as data does: to a read with function 03, the message 01 83
  // 02 from station 1 is Found with exception 2. Without the code byte it falls through to Noise.
  if (message[1] == (function | kExceptionFlag) && message.size() >= 3)
    return {ScanVerdict::Found, message[2]};
  return {ScanVerdict::Noise, std::nullopt};
}

int32_t ScanWaitMilliseconds(Framing framing, const std::optional<SerialSettings> &serial,
                             std::string_view registerText, int32_t marginMilliseconds) {
  if (!serial)
    return marginMilliseconds;
  // Only the length of this frame is used, so station 1 serves for every station.
  const size_t requestBytes =
      FrameBytes(RequestFrame(framing, ScanRequest(1, registerText), 0)).size();
  // One register is two data bytes, up to eight bits one.
  const size_t answerBytes =
      WireLength(framing, kReadAnswerHead + (readsBits(registerText) ? 1 : 2));
  // With 8N1 a byte takes 10 bits on the wire, so the 15 bytes of an RTU exchange make 150 bits.
  const int64_t bits =
      static_cast<int64_t>(requestBytes + answerBytes) * SerialLine::CharacterBits(*serial);
  // A baud rate of 0 or less counts as 1, which keeps the division below defined.
  const int64_t baud = std::max<int64_t>(1, serial->baudRate);
  // Rounded up: at 9600 baud 8N1 an RTU read and its answer (8 + 7 bytes) take 15.6 ms, 16.
  const int64_t transfer = (bits * 1000 + baud - 1) / baud;
  // The sum is made in 64 bits and capped before the cast, since a very low baud rate could exceed
  // 32 bits. With a margin of 50 the 16 ms become a wait of 66.
  return static_cast<int32_t>(
      std::min<int64_t>(transfer + marginMilliseconds, std::numeric_limits<int32_t>::max()));
}

// After this the plan has settings exactly when there is a serial port, which lets applySetting()
// use serial_ unchecked. A serial plan without settings scans at the port's present one. The line
// is kept by reference and must outlive the scan.
BusScan::BusScan(Line &line, std::optional<ScanSerialPort> serial, ScanPlan plan, ScanEvents events)
    : line_(line), serial_(std::move(serial)), plan_(std::move(plan)), events_(std::move(events)) {
  if (!serial_)
    plan_.settings.clear();
  else if (plan_.settings.empty())
    plan_.settings.push_back({serial_->settings.baudRate, serial_->settings.parity});
}

int32_t BusScan::waitFor(const std::optional<ScanSetting> &setting) const {
  std::optional<SerialSettings> serial;
  if (serial_ && setting) {
    // Data and stop bits come from the port; a scan setting replaces just the baud rate and
    // parity.
    serial = serial_->settings;
    serial->baudRate = setting->baudRate;
    serial->parity = setting->parity;
  }
  return ScanWaitMilliseconds(line_.framing(), serial, plan_.registerText,
                              plan_.marginMilliseconds);
}

void BusScan::applySetting(const ScanSetting &setting, ScanSummary &summary) {
  if (serial_->change(setting))
    return;
  summary.refused.push_back(setting);
  // The setting is pushed first, so a size of 1 means this is the first refusal and the event
  // fires once a run.
  if (summary.refused.size() == 1 && events_.refused)
    events_.refused(setting, serial_->current(), serial_->refusal());
}

bool BusScan::scanStation(const std::optional<ScanSetting> &setting, int station, int32_t wait,
                          ScanNoise &noise, ScanSummary &summary) {
  // Taken before the exchange, so a find carries the time its request was started, not when the
  // answer came.
  const auto time = std::chrono::system_clock::now();
  const std::string answer = line_.exchange(ScanRequest(station, plan_.registerText), wait);
  if (line_.lastRefused())
    return false;
  // The request is read back from the line because ScanRequest() gives the unframed text, while
  // the judgement compares wire bytes.
  const ScanJudgement judgement =
      JudgeScanAnswer(line_.framing(), FrameBytes(line_.lastFrame()), FrameBytes(answer));
  if (judgement.verdict == ScanVerdict::Noise)
    ++noise.count;
  if (judgement.verdict != ScanVerdict::Found)
    return true;
  ++summary.found;
  if (events_.found)
    events_.found(ScanFind{time, setting, station, answer, judgement.exception});
  return true;
}

ScanSummary BusScan::run() {
  const auto start = std::chrono::steady_clock::now();
  ScanSummary summary;
  std::vector<std::optional<ScanSetting>> steps(plan_.settings.begin(), plan_.settings.end());
  // One step without a setting lets the TCP lines run through the same loop, with no speed change.
  if (steps.empty())
    steps.emplace_back();
  // A last station below the first gives 0 here; a negative count cast to size_t would become
  // huge.
  const size_t stations =
      static_cast<size_t>(std::max(0, plan_.lastStation - plan_.firstStation + 1));
  // All waits are worked out beforehand, because the time left at one setting includes the waits
  // of the later ones.
  std::vector<int32_t> waits;
  for (const auto &step : steps)
    waits.push_back(waitFor(step));
  total_ = steps.size() * stations;

  for (size_t at = 0; at < steps.size() && summary.end == ScanEnd::Finished; ++at) {
    const std::optional<ScanSetting> &setting = steps[at];
    if (setting)
      applySetting(*setting, summary);
    ScanNoise noise{setting, 0};
    for (int station = plan_.firstStation; station <= plan_.lastStation; ++station) {
      // A stop takes effect here, before the next request, so the exchange under way is still
      // judged and counted.
      if (stopping_) {
        summary.end = ScanEnd::Stopped;
        break;
      }
      if (events_.progress) {
        // The present station counts as still ahead. With stations 1 to 247 and waits of 66 and 58
        // ms, the first report says 247 * 66 + 247 * 58 = 30628 ms.
        int64_t left = static_cast<int64_t>(plan_.lastStation - station + 1) * waits[at];
        for (size_t later = at + 1; later < steps.size(); ++later)
          left += static_cast<int64_t>(stations) * waits[later];
        events_.progress(ScanProgress{done_, total_, setting, station, left});
      }
      if (!scanStation(setting, station, waits[at], noise, summary)) {
        summary.end = ScanEnd::LineFailed;
        break;
      }
      // A refused frame has left the loop above, so both counters hold just the exchanges the line
      // accepted.
      ++done_;
      ++summary.exchanges;
    }
    // Reached after a break as well, so a stopped or failed scan still reports the noise of its
    // last setting.
    if (noise.count > 0)
      summary.noise.push_back(noise);
  }
  // Runs however the scan ended, so a stop or a line failure also asks for the old baud rate and
  // parity.
  if (serial_ && !plan_.settings.empty())
    serial_->change({serial_->settings.baudRate, serial_->settings.parity});
  summary.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  return summary;
}

} // namespace telvaro
