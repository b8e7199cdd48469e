// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripts/script_poller.h"

#include "frame/answers.h"
#include "frame/codepage.h"
#include "frame/numbers.h"
#include "frame/requests.h"
#include "lines/exchange.h"
#include "lines/tcp_server_line.h"
#include "scripts/formula.h"

#include <optional>

namespace telvaro {

namespace {

constexpr int kPassIntervalMs = 1000;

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
    publish({clock_(), path, FrameCheckMessage(), {}, {}});
    return;
  }
  if (!script.device.empty())
    return pollDevice(script, station, request);
  Line *line = window_.lineForPolling();
  const Framing framing = line ? line->framing() : Framing::Rtu;
  std::string frame = RequestFrame(framing, request, 0);
  const auto sent = clock_();
  if (line) {
    lastAnswer_ = line->exchange(request);
    frame = line->lastFrame();
  }
  const std::string value =
      CheckReadAnswer(framing, station, script.dataType, script.valueType, lastAnswer_);
  publish({sent, path, IsCheckMessage(value) ? value : applyFormula(value, script.upstreamFormula),
           ShownFrame(framing, frame), ShownFrame(framing, lastAnswer_)});
}

void ScriptPoller::pollDevice(const ScriptRecord &script, const std::string &station,
                              const std::string &request) {
  // A script that names its device goes to that device on the server line, whichever line the
  // other scripts use; an absent device costs the pass no wait.
  TcpServerLine *server = window_.serverLine();
  const Framing framing = server ? server->framing() : Framing::Rtu;
  const auto sent = clock_();
  const std::optional<std::string> answer =
      server ? server->exchangeWithDevice(script.device, request) : std::nullopt;
  if (!answer) {
    publish({sent,
             script.path,
             Cp936<"设备未连接">(),
             ShownFrame(framing, RequestFrame(framing, request, 0)),
             {},
             script.device});
    return;
  }
  lastAnswer_ = *answer;
  const std::string value =
      CheckReadAnswer(framing, station, script.dataType, script.valueType, lastAnswer_);
  publish({sent, script.path,
           IsCheckMessage(value) ? value : applyFormula(value, script.upstreamFormula),
           ShownFrame(framing, server->lastFrame()), ShownFrame(framing, lastAnswer_),
           script.device});
}

void ScriptPoller::publish(PollResult result) {
  window_.showResult(result.path, result.value, result.frame, result.answer);
  if (resultHook_)
    resultHook_(result);
}

} // namespace telvaro
