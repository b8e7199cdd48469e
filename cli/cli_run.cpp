// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli_run.h"

#include "app/clock_rule.h"
#include "app/settings.h"
#include "cli/headless_poll_window.h"
#include "cli/interrupt_watch.h"
#include "cli/output_writer.h"
#include "cli/stream_log_view.h"
#include "frame/answers.h"
#include "frame/codecs.h"
#include "frame/codepage.h"
#include "frame/hex_text.h"
#include "frame/requests.h"
#include "lines/bus_scan.h"
#include "lines/dial_in.h"
#include "lines/serial_line.h"
#include "lines/socket_io.h"
#include "lines/tcp_client_line.h"
#include "lines/tcp_server_line.h"
#include "log/timestamp.h"
#include "log/traffic_log.h"
#include "scripts/poll_csv.h"
#include "scripts/script_poller.h"
#include "scripts/script_store.h"

#include <QDeadlineTimer>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

namespace telvaro {

namespace {

using SteadyClock = std::chrono::steady_clock;

std::string systemText(std::string_view utf8) { return Utf8ToCp936(utf8); }
std::string utf8Text(std::string_view systemText) { return Cp936ToUtf8(systemText); }

// A log that is off when no --log is given: records are neither built nor counted.
class NoLogView : public StreamLogView {
public:
  NoLogView() : StreamLogView(nothing_) {}

private:
  std::ostream nothing_{nullptr};
};

int runOffline(const CliOptions &options, std::ostream &out) {
  if (options.command == CliCommand::Crc) {
    out << CheckText(options.framing, options.hex) << '\n';
    return kExitAllAnswered;
  }
  const std::string converted = options.fromHex
                                    ? Decode(options.valueType, options.hex)
                                    : Encode(options.valueType, systemText(options.value));
  out << utf8Text(converted) << '\n';
  return kExitAllAnswered;
}

class Session {
public:
  Session(const CliOptions &options, RunDirectoryFinder runDirectory, std::ostream &out,
          std::ostream &err)
      : options_(options), findRunDirectory_(std::move(runDirectory)), out_(out), err_(err),
        interrupt_([this] { onInterrupt(); }) {}

  int run();

private:
  // A signal ends a wait at once; a polling pass ends after the exchange under way, as closing
  // the window ends it.
  void onInterrupt() {
    wait_.wake();
    if (poller_)
      poller_->halt();
  }
  // The line ended by itself. Without --reconnect the run ends as an interrupt ends it, after the
  // exchange under way; with it the line is reopened while the run goes on.
  void onLineLost(const std::string &reason);
  void tryReopen();
  void onLineBack(const std::string &how);
  bool lostForGood() const { return !lostReason_.empty() && !options_.line.reconnect; }
  bool stopping() const { return interrupt_.requested() || lostForGood(); }
  const std::filesystem::path &runDirectory();
  std::vector<std::string> keys() const;
  bool openLog();
  // Opens the line; false after telling why.
  bool openLine();
  bool openSerial();
  bool openClient();
  bool openServer();
  void closeLine();
  bool onServer() const { return options_.line.kind == LineChoice::Kind::Listen; }
  // The server line's connection the exchanges go to: the --device one, else the newest held.
  std::optional<DialInConnection> target() const;
  std::string targetIdText() const;
  // The registration ID a row names: the --device one whether it is connected or not.
  std::string targetDevice() const;
  // Whether --device names a device that is not connected at this moment.
  bool deviceAbsent() const { return options_.line.device && !target(); }
  void onDeviceEvent(DeviceEvent event, const DialInConnection &connection);
  int listDevices();
  // Serves events until `due`, a signal, or until `enough` holds (tested whenever the wait is
  // woken).
  void waitUntil(SteadyClock::time_point due, const std::function<bool()> &enough = {});

  void exchangeOnce();
  void send();
  void readRegister();
  void readBlock();
  void writeRegister();
  void pollPass();
  // `device`: the registration ID of the row's device, written on the server line only.
  void report(OutputRow row, bool ok, const std::string &device);
  // The value of a row whose --device was not connected (code page 936); also its error.
  std::string absentDevice();
  // One pass over the stations and settings of --bauds, --parities and --stations.
  int scanBus();

  std::string timeoutText() const { return std::to_string(options_.timeoutMs); }
  std::string stationText() const { return std::to_string(options_.station); }
  // The type column: coils and discrete inputs have none but "bit".
  std::string typeName() const {
    return std::string(options_.dataType == "1" ? "bit" : ValueTypeName(options_.valueType));
  }

  const CliOptions &options_;
  RunDirectoryFinder findRunDirectory_;
  std::optional<std::filesystem::path> runDirectory_;
  std::ostream &out_;
  std::ostream &err_;
  PauseWake wait_;
  InterruptWatch interrupt_;

  std::ofstream logFile_;
  std::unique_ptr<StreamLogView> logView_;
  std::unique_ptr<TrafficLog> log_;

  std::unique_ptr<SerialLine> serial_;
  std::unique_ptr<TcpClientLine> client_;
  std::unique_ptr<TcpServerLine> server_;
  Line *line_ = nullptr;
  SerialSettings serialSettings_;
  // Why the line is down (UTF-8, as the log has it); empty while it is up.
  std::string lostReason_;
  QTimer reopenTimer_;
  // csv and text name their columns before the first row: the error column is there only when a
  // run may go on without its line. jsonl gives the field to the rows that need it.
  bool errorColumn_ = false;

  std::unique_ptr<ScriptStore> scripts_;
  std::unique_ptr<HeadlessPollWindow> pollWindow_;
  std::unique_ptr<ScriptPoller> poller_;
  std::unique_ptr<OutputWriter> writer_;
  IsoTimestamps timestamps_;
  std::optional<std::chrono::system_clock::time_point> requestTime_;
  // Why the row's exchange sent nothing though the line is up (UTF-8); cleared by each row.
  std::string rowError_;
  bool anyFailed_ = false;
};

const std::filesystem::path &Session::runDirectory() {
  if (!runDirectory_)
    runDirectory_ = findRunDirectory_();
  return *runDirectory_;
}

std::vector<std::string> Session::keys() const {
  std::vector<std::string> keys;
  switch (options_.command) {
  case CliCommand::Send:
    keys = {"time", "frame", "answer", "ok"};
    break;
  case CliCommand::Poll:
    // The device column is added below, where the line has devices.
    keys = {kPollResultColumns.begin(), kPollResultColumns.end() - 1};
    break;
  case CliCommand::Scan:
    // A scan's rows are the devices found.
    keys = {"time", "baud", "parity", "station", "answer", "exception"};
    if (onServer())
      keys.emplace_back("device");
    return keys;
  case CliCommand::Devices:
    return {"time", "event", "connection", "device", "address", "port"};
  default:
    keys = {"time", "station", "register", "type", "value", "frame", "answer", "ok"};
    break;
  }
  // Only the server line has devices: the other lines' rows stay as they were.
  if (onServer())
    keys.emplace_back("device");
  if (errorColumn_ || options_.format == OutputFormat::Jsonl)
    keys.emplace_back("error");
  return keys;
}

int Session::run() {
  if (options_.command == CliCommand::Poll) {
    scripts_ = std::make_unique<ScriptStore>(runDirectory());
    if (scripts_->list().empty()) {
      err_ << "telvaro-cli: no script files in " << scripts_->folder().string() << "\n";
      return kExitUsage;
    }
  }
  if (!openLog())
    return kExitUsage;
  if (!openLine()) {
    closeLine();
    return kExitLineFailed;
  }
  if (options_.command == CliCommand::Devices)
    return listDevices();
  line_->setFraming(options_.framing);
  line_->setIgnoreTransaction(options_.ignoreTransaction);
  line_->onLost([this](const std::string &reason) { onLineLost(reason); });
  reopenTimer_.setSingleShot(true);
  QObject::connect(&reopenTimer_, &QTimer::timeout, [this] { tryReopen(); });
  errorColumn_ = options_.line.reconnect && options_.format != OutputFormat::Jsonl;
  writer_ = MakeOutputWriter(options_.format, keys(), out_);
  if (options_.command == CliCommand::Scan) {
    const int exit = scanBus();
    closeLine();
    return exit;
  }
  std::optional<SteadyClock::time_point> lastStart;
  for (int64_t done = 0; options_.repeat == 0 || done < options_.repeat; ++done) {
    if (lastStart)
      waitUntil(*lastStart + std::chrono::milliseconds(options_.intervalMs));
    if (stopping())
      break;
    lastStart = SteadyClock::now();
    exchangeOnce();
    if (lostForGood())
      break;
  }
  const int status = lostForGood() ? kExitLineFailed
                     : anyFailed_  ? kExitSomeFailed
                                   : kExitAllAnswered;
  closeLine();
  return status;
}

void Session::onLineLost(const std::string &reason) {
  lostReason_ = utf8Text(reason);
  err_ << "telvaro-cli: " << lostReason_ << "\n";
  if (!options_.line.reconnect) {
    err_ << std::flush;
    wait_.wake();
    if (poller_)
      poller_->halt();
    return;
  }
  const LineChoice &choice = options_.line;
  switch (choice.kind) {
  case LineChoice::Kind::Connect:
    err_ << "telvaro-cli: connecting to " << EndpointText(choice.host, choice.port)
         << " again every second\n";
    break;
  case LineChoice::Kind::Listen:
    err_ << "telvaro-cli: waiting for the device to connect again\n";
    break;
  case LineChoice::Kind::Serial:
    err_ << "telvaro-cli: opening the serial line again when its device is back\n";
    break;
  }
  err_ << std::flush;
  // The device dials in again by itself; the other lines are tried once a second.
  if (choice.kind != LineChoice::Kind::Listen)
    reopenTimer_.start(std::chrono::seconds(1));
}

void Session::tryReopen() {
  if (lostReason_.empty() || interrupt_.requested())
    return;
  const LineChoice &choice = options_.line;
  if (client_ && client_->connectTo(choice.host, choice.port))
    return onLineBack("connected to " + EndpointText(choice.host, choice.port) + " again");
  if (serial_ && serial_->open(serialSettings_))
    return onLineBack("serial line open again");
  reopenTimer_.start(std::chrono::seconds(1));
}

void Session::onLineBack(const std::string &how) {
  lostReason_.clear();
  err_ << "telvaro-cli: " << how << "\n" << std::flush;
}

bool Session::openLog() {
  std::ostream *stream = &err_;
  if (options_.logFile && *options_.logFile != "-") {
    logFile_.open(*options_.logFile, std::ios::binary | std::ios::app);
    if (!logFile_) {
      err_ << "telvaro-cli: cannot open the log file " << *options_.logFile << "\n";
      return false;
    }
    stream = &logFile_;
  }
  const bool logging = options_.logFile.has_value();
  if (logging)
    logView_ = std::make_unique<StreamLogView>(*stream);
  else
    logView_ = std::make_unique<NoLogView>();
  // The window's format with every switch on; off altogether without --log.
  log_ = std::make_unique<TrafficLog>(
      *logView_,
      [logging] {
        LogOptions all;
        all.showData = logging;
        return all;
      },
      LocaleUsesTwentyFourHourClock());
  return true;
}

bool Session::openLine() {
  switch (options_.line.kind) {
  case LineChoice::Kind::Serial:
    return openSerial();
  case LineChoice::Kind::Connect:
    return openClient();
  case LineChoice::Kind::Listen:
    return openServer();
  }
  return false;
}

bool Session::openSerial() {
  const LineChoice &choice = options_.line;
  SerialSettings settings = choice.serial;
  std::map<int, std::string> devices;
  if (const std::optional<int> number = ComPortNumber(choice.serialPort)) {
    // As the window does: the ComN entries of setup.ini first, then the system's devices.
    settings.portNumber = *number;
    devices = SettingsFile(runDirectory()).serialPortOverrides();
  } else {
    settings.portNumber = 1;
    devices = {{1, choice.serialPort}};
  }
  serial_ = std::make_unique<SerialLine>(
      *log_, [this] { return timeoutText(); }, std::move(devices));
  serialSettings_ = settings;
  if (!serial_->open(settings)) {
    err_ << "telvaro-cli: cannot open the serial line: " << utf8Text(serial_->lastError()) << "\n";
    return false;
  }
  line_ = serial_.get();
  return true;
}

bool Session::openClient() {
  const LineChoice &choice = options_.line;
  client_ = std::make_unique<TcpClientLine>(*log_, [this] { return timeoutText(); });
  const bool connected = client_->connectTo(choice.host, choice.port);
  if (interrupt_.requested()) {
    err_ << "telvaro-cli: interrupted while connecting to " << choice.host << ":" << choice.port
         << "\n";
    return false;
  }
  if (!connected) {
    err_ << "telvaro-cli: cannot connect to " << choice.host << ":" << choice.port << "\n";
    return false;
  }
  line_ = client_.get();
  return true;
}

bool Session::openServer() {
  const LineChoice &choice = options_.line;
  server_ = std::make_unique<TcpServerLine>(
      *log_, [this] { return timeoutText(); }, [this] { return targetIdText(); });
  // Before the start: a device's first packet is told from a frame by the line's framing.
  server_->setFraming(options_.framing);
  server_->setIgnoreTransaction(options_.ignoreTransaction);
  server_->setDialIn(choice.dialIn);
  server_->onAccepted([this](const std::string &address, uint16_t port, int64_t) {
    wait_.wake();
    if (!lostReason_.empty() && !options_.line.device)
      onLineBack("device connected from " + EndpointText(address, port));
  });
  server_->onDeviceEvent([this](DeviceEvent event, const DialInConnection &connection) {
    onDeviceEvent(event, connection);
  });
  const std::string where = choice.host.empty() ? std::string("*") : choice.host;
  if (!server_->start(choice.host, choice.port)) {
    err_ << "telvaro-cli: cannot listen on " << where << ":" << choice.port << ": "
         << utf8Text(server_->lastError()) << "\n";
    return false;
  }
  line_ = server_.get();
  if (options_.command == CliCommand::Devices) {
    err_ << "telvaro-cli: listing the devices that dial in to " << where << ":"
         << server_->listeningPort() << "\n"
         << std::flush;
    return true;
  }
  const std::string awaited = choice.device ? "device " + *choice.device : std::string("a device");
  err_ << "telvaro-cli: waiting up to " << choice.acceptTimeoutSeconds << " s for " << awaited
       << " on " << where << ":" << server_->listeningPort() << "\n"
       << std::flush;
  const auto due = SteadyClock::now() + std::chrono::seconds(choice.acceptTimeoutSeconds);
  waitUntil(due, [this] { return target().has_value(); });
  if (target())
    return true;
  err_ << "telvaro-cli: "
       << (choice.device ? "device " + *choice.device + " did not register on "
                         : std::string("no device connected to "))
       << where << ":" << server_->listeningPort()
       << (interrupt_.requested() ? " before the interrupt"
                                  : " within " + std::to_string(choice.acceptTimeoutSeconds) + " s")
       << "\n";
  return false;
}

std::optional<DialInConnection> Session::target() const {
  if (!server_)
    return std::nullopt;
  std::optional<DialInConnection> newest;
  // The list is in the order the connections came, ended ones among them.
  for (DialInConnection &connection : server_->connections()) {
    if (!connection.online)
      continue;
    if (!options_.line.device || connection.device == *options_.line.device)
      newest = std::move(connection);
  }
  return newest;
}

std::string Session::targetIdText() const {
  const std::optional<DialInConnection> connection = target();
  return connection ? std::to_string(connection->id) : std::string();
}

std::string Session::targetDevice() const {
  if (options_.line.device)
    return *options_.line.device;
  const std::optional<DialInConnection> connection = target();
  return connection ? utf8Text(connection->device) : std::string();
}

void Session::onDeviceEvent(DeviceEvent event, const DialInConnection &connection) {
  wait_.wake();
  if (options_.command == CliCommand::Devices) {
    writer_->write({timestamps_.text(std::chrono::system_clock::now()),
                    std::string(DeviceEventName(event)), connection.id, utf8Text(connection.device),
                    connection.address, int64_t{connection.port}});
    return;
  }
  const std::optional<std::string> &device = options_.line.device;
  if (!device || connection.device != *device || event == DeviceEvent::Heartbeat ||
      event == DeviceEvent::Connected)
    return;
  const std::string endpoint = EndpointText(connection.address, connection.port);
  if (event == DeviceEvent::Registered) {
    const std::string how = "device " + *device + " registered from " + endpoint;
    if (!lostReason_.empty())
      return onLineBack(how);
    err_ << "telvaro-cli: " << how << "\n" << std::flush;
    return;
  }
  // A re-dial shows as the old link replaced; the run goes on with the new one.
  err_ << "telvaro-cli: device " << *device << " " << DeviceEventName(event) << " (connection "
       << connection.id << " from " << endpoint << ")\n"
       << std::flush;
}

// Every event of the devices is a row, until the seconds are over or a signal comes.
int Session::listDevices() {
  writer_ = MakeOutputWriter(options_.format, keys(), out_);
  const auto due = options_.devicesSeconds
                       ? SteadyClock::now() + std::chrono::seconds(*options_.devicesSeconds)
                       : SteadyClock::time_point::max();
  waitUntil(due);
  closeLine();
  return kExitAllAnswered;
}

void Session::closeLine() {
  reopenTimer_.stop();
  // The end of the run is no loss of the line, whatever the device does meanwhile.
  if (line_)
    line_->onLost({});
  // The line's own closing of the connections is not the devices' doing.
  if (server_)
    server_->onDeviceEvent({});
  if (serial_)
    serial_->close();
  if (client_)
    client_->disconnectFromDevice();
  if (server_)
    server_->stop();
}

void Session::waitUntil(SteadyClock::time_point due, const std::function<bool()> &enough) {
  while (!stopping() && !(enough && enough())) {
    const auto now = SteadyClock::now();
    if (due <= now)
      return;
    // A wait without end is served an hour at a time.
    const auto left = std::min(std::chrono::duration_cast<std::chrono::microseconds>(due - now),
                               std::chrono::microseconds(std::chrono::hours(1)));
    pauseServingMessages(left.count(), PauseUnit::Microseconds, &wait_);
  }
}

void Session::exchangeOnce() {
  switch (options_.command) {
  case CliCommand::Send:
    return send();
  case CliCommand::Read:
    return readRegister();
  case CliCommand::Write:
    return writeRegister();
  case CliCommand::Poll:
    return pollPass();
  case CliCommand::Crc:
  case CliCommand::Convert:
  case CliCommand::Scan:
  case CliCommand::Devices:
    break;
  }
}

void Session::report(OutputRow row, bool ok, const std::string &device) {
  const auto time = requestTime_.value_or(std::chrono::system_clock::now());
  requestTime_.reset();
  // The time before the values, the verdict and the device after them, in one allocation.
  OutputRow full;
  full.reserve(row.size() + 4);
  full.emplace_back(timestamps_.text(time));
  std::move(row.begin(), row.end(), std::back_inserter(full));
  full.emplace_back(ok);
  if (onServer())
    full.emplace_back(device);
  const std::string &why = lostReason_.empty() ? rowError_ : lostReason_;
  const bool failedBy = !ok && !why.empty();
  if (errorColumn_ || (failedBy && options_.format == OutputFormat::Jsonl))
    full.emplace_back(failedBy ? why : std::string());
  rowError_.clear();
  writer_->write(full);
  anyFailed_ = anyFailed_ || !ok;
}

// The --device one is not connected: nothing went out, and the row says so as a script's does.
std::string Session::absentDevice() {
  const std::string message = Cp936<"设备未连接">();
  rowError_ = utf8Text(message);
  return message;
}

void Session::send() {
  requestTime_ = std::chrono::system_clock::now();
  const bool absent = deviceAbsent();
  const std::string answer =
      options_.noCrc ? line_->exchangeFrame(options_.hex) : line_->exchange(options_.hex);
  if (absent)
    absentDevice();
  const Framing framing = line_->framing();
  report({ShownFrame(framing, line_->lastFrame()), ShownFrame(framing, answer)},
         UnwrapFrame(framing, FrameBytes(answer)).has_value(), targetDevice());
}

void Session::readRegister() {
  if (options_.count > 1)
    return readBlock();
  requestTime_ = std::chrono::system_clock::now();
  const bool absent = deviceAbsent();
  const std::string answer = line_->exchange(options_.request);
  const Framing framing = line_->framing();
  const std::string value = absent ? absentDevice()
                                   : CheckReadAnswer(framing, stationText(), options_.dataType,
                                                     ValueTypeIndex(options_.valueType), answer);
  const bool ok = !answer.empty() && !IsCheckMessage(value);
  report({int64_t{options_.station}, options_.registerText, typeName(), utf8Text(value),
          ShownFrame(framing, line_->lastFrame()), ShownFrame(framing, answer)},
         ok, targetDevice());
}

// One request for all the values, one row for each, with its own register.
void Session::readBlock() {
  const std::string valueType = ValueTypeIndex(options_.valueType);
  requestTime_ = std::chrono::system_clock::now();
  const auto time = *requestTime_;
  const bool absent = deviceAbsent();
  const std::string answer = line_->exchange(options_.request);
  const Framing framing = line_->framing();
  const BlockValues block = CheckBlockReadAnswer(framing, stationText(), options_.dataType,
                                                 valueType, options_.count, answer);
  const bool ok = !answer.empty() && block.failure.empty() &&
                  block.values.size() == static_cast<size_t>(options_.count);
  const std::string frame = ShownFrame(framing, line_->lastFrame());
  const std::string shownAnswer = ShownFrame(framing, answer);
  const std::string device = targetDevice();
  for (int i = 0; i < options_.count; ++i) {
    requestTime_ = time;
    const std::string value = absent ? absentDevice()
                              : ok   ? block.values[static_cast<size_t>(i)]
                                     : block.failure;
    report({int64_t{options_.station},
            RegisterAt(options_.registerText, options_.dataType, valueType, i), typeName(),
            utf8Text(value), frame, shownAnswer},
           ok, device);
  }
}

void Session::writeRegister() {
  requestTime_ = std::chrono::system_clock::now();
  const bool absent = deviceAbsent();
  const std::string answer = line_->exchange(options_.request);
  const Framing framing = line_->framing();
  const std::string failed =
      absent ? absentDevice() : CheckWriteAnswer(framing, stationText(), answer);
  report({int64_t{options_.station}, options_.registerText, typeName(),
          failed.empty() ? options_.value : utf8Text(failed),
          ShownFrame(framing, line_->lastFrame()), ShownFrame(framing, answer)},
         failed.empty(), targetDevice());
}

void Session::pollPass() {
  if (!poller_) {
    pollWindow_ = std::make_unique<HeadlessPollWindow>(*line_, server_.get());
    poller_ = std::make_unique<ScriptPoller>(*scripts_, *pollWindow_);
    poller_->onResult([this](const PollResult &result) {
      // The recorder's fields; the time, ok and the device are added by report().
      const std::vector<std::string> fields = PollResultFields(result);
      requestTime_ = result.time;
      // A script that names no device went to the newest connection.
      report({fields[1], fields[2], fields[3], fields[4]}, PollResultOk(result),
             result.device.empty() ? targetDevice() : utf8Text(result.device));
    });
  }
  poller_->runPass();
}

std::string settingText(const ScanSetting &setting) {
  return std::to_string(setting.baudRate) + " " + std::string(ParityName(setting.parity));
}

std::string counted(size_t count, const char *noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// `settings` is 0 on the TCP lines, which have none.
std::string scanSummaryText(const ScanSummary &summary, size_t settings) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", summary.elapsed.count() / 1000.0);
  std::string text = "telvaro-cli: scan ";
  if (summary.end == ScanEnd::Stopped)
    text += "interrupted ";
  if (summary.end == ScanEnd::LineFailed)
    text += "ended by the line ";
  text += "after " + counted(summary.exchanges, "request");
  if (settings > 0)
    text += " at " + counted(settings, "setting");
  text += " in " + std::string(seconds) + " s: " + std::to_string(summary.found) + " found";
  for (const ScanNoise &noise : summary.noise)
    text += ", noise " + (noise.setting ? "at " + settingText(*noise.setting) + " " : "") + "(" +
            std::to_string(noise.count) + ")";
  if (!summary.refused.empty())
    text += ", " + counted(summary.refused.size(), "setting") + " refused by the port";
  return text + "\n";
}

int Session::scanBus() {
  const ScanChoice &choice = options_.scan;
  ScanPlan plan;
  plan.firstStation = choice.firstStation;
  plan.lastStation = choice.lastStation;
  plan.registerText = choice.registerText;
  plan.marginMilliseconds = choice.marginMs;
  std::optional<ScanSerialPort> port;
  if (serial_) {
    port = ScanPortOf(*serial_);
    for (const int32_t baud : choice.bauds)
      for (const SerialParity parity : choice.parities)
        plan.settings.push_back({baud, parity});
  }
  const size_t settings = plan.settings.size();
  std::unique_ptr<BusScan> scan;
  ScanEvents events;
  events.progress = [this, &scan](const ScanProgress &) {
    if (interrupt_.requested())
      scan->stop();
  };
  // Every row is a device found; a scan has no "ok" column.
  events.found = [this](const ScanFind &find) {
    OutputRow row;
    row.emplace_back(IsoTimestamp(find.time));
    if (find.setting)
      row.emplace_back(int64_t{find.setting->baudRate});
    else
      row.emplace_back(std::string());
    row.emplace_back(std::string(find.setting ? ParityName(find.setting->parity) : ""));
    row.emplace_back(int64_t{find.station});
    row.emplace_back(ShownFrame(line_->framing(), find.answer));
    row.emplace_back(find.exception ? Hex8(*find.exception).substr(6) : std::string());
    if (onServer())
      row.emplace_back(targetDevice());
    writer_->write(row);
  };
  events.refused = [this](const ScanSetting &asked, const SerialSettings &kept,
                          const std::string &why) {
    err_ << "telvaro-cli: the port refused " << settingText(asked) << " (" << utf8Text(why)
         << "); those stations are scanned at " << settingText({kept.baudRate, kept.parity})
         << "\n";
  };
  scan = std::make_unique<BusScan>(*line_, std::move(port), std::move(plan), std::move(events));
  const ScanSummary summary = scan->run();
  err_ << scanSummaryText(summary, settings) << std::flush;
  if (summary.end == ScanEnd::LineFailed)
    return kExitLineFailed;
  return summary.found > 0 ? kExitAllAnswered : kExitSomeFailed;
}

} // namespace

int RunCommand(const CliOptions &options, const RunDirectoryFinder &runDirectory, std::ostream &out,
               std::ostream &err) {
  if (options.command == CliCommand::Crc || options.command == CliCommand::Convert)
    return runOffline(options, out);
  Session session(options, runDirectory, out, err);
  return session.run();
}

} // namespace telvaro
