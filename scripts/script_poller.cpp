#include "scripts/script_poller.h"

#include "frame/codecs.h"
#include "frame/codepage.h"
#include "frame/crc.h"
#include "frame/hex_text.h"
#include "frame/numbers.h"
#include "frame/requests.h"
#include "lines/exchange.h"
#include "scripts/formula.h"

#include <optional>

namespace telvaro {

namespace {

constexpr int kPassIntervalMs = 1000;

const std::string &frameCheckError() { return Cp936<"报文效验错误">(); }
const std::string &stationCheckError() { return Cp936<"站号效验错误">(); }
const std::string &lengthCheckError() { return Cp936<"数据长度效验错误">(); }

// The message of the first of the checks every answer gets, CRC then station; none when both pass.
std::optional<std::string> checkFrame(std::string_view station, std::string_view answer) {
  if (!CheckFrameCrc(answer))
    return frameCheckError();
  if (answer.substr(0, 2) != PadLeft(ConvertBase(station, 10, 16), 2))
    return stationCheckError();
  return std::nullopt;
}

std::string join(const std::vector<std::string> &chars, size_t first, size_t count) {
  std::string out;
  for (size_t i = first; i < first + count; ++i)
    out += chars[i];
  return out;
}

} // namespace

ScriptPoller::ScriptPoller(const ScriptStore &store, PollWindow &window, Clock clock)
    : store_(store), window_(window), clock_(std::move(clock)) {
  Timer_ScriptPoll.setSingleShot(false);
  QObject::connect(&Timer_ScriptPoll, &QTimer::timeout, [this] { runPass(); });
}

void ScriptPoller::onScriptPollingClicked(bool ticked) {
  window_.setScriptControlsEnabled(!ticked);
  if (ticked && !halted_)
    Timer_ScriptPoll.start(kPassIntervalMs);
  else
    Timer_ScriptPoll.stop();
}

void ScriptPoller::runPass() {
  Timer_ScriptPoll.stop();
  for (const std::filesystem::path &path : store_.list([this] { window_.serveEvents(); })) {
    if (halted_)
      return;
    pollScript(path);
  }
  // Cleared during the pass: polling ends here rather than going on behind a cleared box.
  if (window_.isPollingTicked() && !halted_)
    Timer_ScriptPoll.start(kPassIntervalMs);
}

void ScriptPoller::halt() {
  halted_ = true;
  Timer_ScriptPoll.stop();
}

void ScriptPoller::pollScript(const std::filesystem::path &path) {
  // Each file is read into a document of its own: a file that is empty or broken is polled with
  // empty fields, never with those of the file before it.
  const ScriptRecord script = store_.read(path);
  const std::string station = std::to_string(static_cast<int64_t>(ReadInteger(script.station)) + 1);
  const std::string request =
      BuildReadRequest(station, script.registerText, script.dataType, script.valueType);
  if (request.empty()) {
    // Nothing that could form a request goes on the bus.
    publish({clock_(), path, frameCheckError(), {}, {}});
    return;
  }
  const std::string frame = request + FrameCrc(request);
  const auto sent = clock_();
  if (Line *line = window_.lineForPolling())
    lastAnswer_ = line->exchange(frame);
  const std::string value = checkAnswer(station, script.dataType, script.valueType, lastAnswer_);
  publish({sent, path, isCheckMessage(value) ? value : applyFormula(value, script.upstreamFormula),
           frame, lastAnswer_});
}

void ScriptPoller::publish(PollResult result) {
  window_.showResult(result.path, result.value, result.frame, result.answer);
  if (resultHook_)
    resultHook_(result);
}

bool ScriptPoller::isCheckMessage(std::string_view value) {
  return value == frameCheckError() || value == stationCheckError() || value == lengthCheckError();
}

std::string ScriptPoller::checkWriteAnswer(std::string_view station, std::string_view answer) {
  if (auto failed = checkFrame(station, answer))
    return *failed;
  // Station, function, address and a value or count, then the CRC: eight bytes. An exception
  // answer is five and fails here.
  constexpr size_t kWriteAnswerDigits = 16;
  if (SplitChars(answer).size() != kWriteAnswerDigits)
    return lengthCheckError();
  return {};
}

std::string ScriptPoller::checkAnswer(std::string_view station, std::string_view dataType,
                                      std::string_view valueType, std::string_view answer) {
  if (auto failed = checkFrame(station, answer))
    return *failed;
  const std::vector<std::string> chars = SplitChars(answer);
  if (dataType == "0") {
    if (valueType.size() != 1 || valueType[0] < '0' || valueType[0] > '7')
      return {};
    const auto type = static_cast<ValueType>(valueType[0] - '0');
    const size_t dataDigits = type == ValueType::UInt16 || type == ValueType::Int16 ? 4 : 8;
    if (chars.size() != 6 + dataDigits + 4)
      return lengthCheckError();
    return Decode(type, join(chars, 6, dataDigits));
  }
  if (dataType == "1") {
    if (chars.size() != 12)
      return lengthCheckError();
    return chars[7];
  }
  return {};
}

} // namespace telvaro
