// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/codepage.h"
#include "frame/crc.h"
#include "lines/exchange.h"
#include "log/tests/memory_log_view.h"
#include "log/traffic_log.h"
#include "scripts/script_poller.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

namespace telvaro {
namespace {

namespace fs = std::filesystem;

// Runs whole passes of ScriptPoller over real script files, with a fake line in place of a device
// and the fixture itself as the poll window. A script goes from the disk through the store to the
// poller; TableLine notes the request and queues the answer, and showResult files what was shown
// under the script's name. The answers arrive through Qt's event loop, which is why the program
// has its own main with an application object.
std::string gbk(const char *utf8) { return Utf8ToCp936(utf8); }

// A line that answers each frame from a table, in the first round of events after it was sent.
class TableLine : public Line {
public:
  TableLine(TrafficLog &log) : Line(LineKind::TcpClient, log, [] { return std::string("50"); }) {}
  std::map<std::string, std::string> answers; // frame bytes as hex -> answer hex
  std::vector<std::string> sent;

protected:
  // Reports success even for a frame without an answer in the table: such a request went out and
  // simply stays unanswered.
  bool transmit(std::span<const uint8_t> bytes) override {
    const std::string frame = BytesToHexText(bytes);
    // Noted before the lookup, so that `sent` also counts the requests nobody answers.
    sent.push_back(frame);
    if (const auto found = answers.find(frame); found != answers.end()) {
      // A zero timer delivers the answer from the event loop, after transmit has returned and not
      // from inside it. The callback holds its own copy of the text, so a test may clear the table
      // afterwards.
      QTimer::singleShot(0, [this, answer = found->second] { takeArrival(FrameBytes(answer)); });
    }
    return true;
  }
};

class PollerTest : public ::testing::Test, public PollWindow {
protected:
  fs::path runDirectory;
  std::unique_ptr<ScriptStore> store;
  MemoryLogView view;
  // Members are built in the order they are declared, so the view comes before the log that refers
  // to it, and the log before the line.
  TrafficLog log{view, [] { return LogOptions{}; }};
  TableLine line{log};
  // A null pointer here stands for no line being chosen.
  Line *selected = &line;
  bool ticked = true;
  bool controlsEnabled = true;
  std::map<std::string, std::array<std::string, 3>> rows; // name -> value, frame, answer

  void SetUp() override {
    // The process number is the same for all tests of one run, so what an earlier test or a broken
    // run left is removed first.
    runDirectory = fs::temp_directory_path() / ("telvaro-poll-" + std::to_string(::getpid()));
    fs::remove_all(runDirectory);
    fs::create_directories(runDirectory / "script");
    store = std::make_unique<ScriptStore>(runDirectory);
  }
  void TearDown() override { fs::remove_all(runDirectory); }

  void writeScript(const char *name, const char *jsonUtf8) const {
    // Script files are stored in code page 936, while the literals in the tests are UTF-8.
    std::ofstream(runDirectory / "script" / (std::string(name) + ".json"), std::ios::binary)
        << gbk(jsonUtf8);
  }
  // A script that showed nothing gives an empty text, because the map adds an empty row for an
  // unknown name.
  std::string value(const char *name) { return Cp936ToUtf8(rows[name][0]); }

  Line *lineForPolling() override { return selected; }
  bool isPollingTicked() const override { return ticked; }
  void showResult(const fs::path &path, const std::string &shown, const std::string &frame,
                  const std::string &answer) override {
    rows[path.stem().string()] = {shown, frame, answer};
  }
  void setScriptControlsEnabled(bool enabled) override { controlsEnabled = enabled; }
  // Empty because answers arrive without it: the wait for an answer must itself run the event loop
  // that fires the line's timer.
  void serveEvents() override {}
};

// A script for a device that has not dialled in shows so at once and sends nothing, on whatever
// line the others go.
TEST_F(PollerTest, AScriptForADeviceThatIsNotConnectedSendsNothing) {
  writeScript("meter",
              R"({"站号":"0","数据类型":"0","寄存器":"40001","数值类型":"0","设备":"DTU1"})");
  // The table could answer this script's frame, so an empty `sent` shows that the request was held
  // back and not merely left unanswered.
  line.answers["010300000001840A"] = "010302007BF867";
  ScriptPoller poller(*store, *this);
  const auto start = std::chrono::steady_clock::now();
  poller.runPass();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
  EXPECT_EQ(value("meter"), "设备未连接");
  EXPECT_TRUE(line.sent.empty());
}

TEST_F(PollerTest, APassPollsEveryScriptAndShowsItsValue) {
  // In the raw string "\/" keeps its backslash and is JSON's escape for a slash, so the formula
  // reads "%s/10".
  writeScript("scaled", R"({"站号":"0","数据类型":"0","寄存器":"40001","数值类型":"0",)"
                        R"("小数位数":"假","读写":"0","上行公式":"%s\/10","下发公式":""})");
  writeScript("coil", R"({"站号":"0","数据类型":"1","寄存器":"00001","数值类型":"假"})");
  writeScript("silent", R"({"站号":"9","数据类型":"0","寄存器":"40001","数值类型":"0",)"
                        R"("上行公式":"%s+10"})");
  writeScript("broken", "{not json");
  writeScript("empty", "");
  writeScript("numericcoil", R"({"站号":"0","数据类型":"0","寄存器":"00001","数值类型":"0"})");
  // The data bytes 007B are 123, which the formula of "scaled" turns into 12.3.
  line.answers["010300000001840A"] = "010302007BF867";
  line.answers["010100000001FDCA"] = "010101019048";

  ScriptPoller poller(*store, *this);
  poller.runPass();

  EXPECT_EQ(value("scaled"), "12.3");
  EXPECT_EQ(rows["scaled"][1], "010300000001840A");
  EXPECT_EQ(rows["scaled"][2], "010302007BF867");
  EXPECT_EQ(value("coil"), "1");
  EXPECT_EQ(value("silent"), "报文效验错误"); // the formula is not applied to a message
  EXPECT_EQ(rows["silent"][2], "");
  // Scripts that form no request put nothing on the bus and say so.
  for (const char *name : {"broken", "empty", "numericcoil"}) {
    EXPECT_EQ(value(name), "报文效验错误") << name;
    EXPECT_EQ(rows[name][1], "") << name;
  }
  // "scaled", "coil" and "silent" each send one frame; the other three scripts add none.
  EXPECT_EQ(line.sent.size(), 3u);
  for (const std::string &frame : line.sent)
    EXPECT_NE(frame, "FFFF");
  // The timer is armed again at the end of a pass, so the one-second pause lies between passes
  // however long a pass takes.
  EXPECT_TRUE(poller.Timer_ScriptPoll.isActive());
  EXPECT_EQ(poller.Timer_ScriptPoll.interval(), 1000);
}

TEST_F(PollerTest, WithoutALineTheLastAnswerIsCheckedAgain) {
  writeScript("a", R"({"站号":"0","数据类型":"0","寄存器":"40001","数值类型":"0"})");
  ScriptPoller poller(*store, *this);
  // No answer has been received yet, so the check has nothing to accept and shows the error text.
  selected = nullptr;
  poller.runPass();
  EXPECT_EQ(value("a"), "报文效验错误");
  EXPECT_TRUE(line.sent.empty());

  selected = &line;
  line.answers["010300000001840A"] = "010302007BF867";
  poller.runPass();
  // The second pass left an answer behind. With the line gone and the table cleared, the value 123
  // below can come only from that kept answer.
  selected = nullptr;
  line.answers.clear();
  poller.runPass();
  EXPECT_EQ(value("a"), "123");
  EXPECT_EQ(poller.lastAnswer(), "010302007BF867");
}

TEST_F(PollerTest, TheCheckBoxStartsAndStopsPolling) {
  ScriptPoller poller(*store, *this);
  poller.onScriptPollingClicked(true);
  EXPECT_FALSE(controlsEnabled);
  EXPECT_TRUE(poller.Timer_ScriptPoll.isActive());
  poller.onScriptPollingClicked(false);
  EXPECT_TRUE(controlsEnabled);
  EXPECT_FALSE(poller.Timer_ScriptPoll.isActive());

  // Cleared while a pass runs: the pass ends without re-arming the timer.
  ticked = false;
  // The poller asks isPollingTicked, which now says no. The folder holds no scripts, so the pass
  // does nothing but decide about the timer.
  poller.runPass();
  EXPECT_FALSE(poller.Timer_ScriptPoll.isActive());
}

// The hook hears what the list shows, each result dated when its request went out; a script
// that forms no request is heard too, so that the chart and the recorder miss no poll.
TEST_F(PollerTest, TheResultHookHearsEveryResultWithItsTime) {
  writeScript("scaled", R"({"站号":"0","数据类型":"0","寄存器":"40001","数值类型":"0",)"
                        R"("上行公式":"%s\/10"})");
  writeScript("broken", "{not json");
  line.answers["010300000001840A"] = "010302007BF867";
  const auto start = std::chrono::system_clock::time_point(std::chrono::hours(480000));
  int ticks = 0;
  // Each reading of this clock is one second later than the one before, so two results can share a
  // time only if they share a reading.
  ScriptPoller poller(*store, *this, [&] { return start + std::chrono::seconds(ticks++); });
  std::map<std::string, PollResult> heard;
  // Keyed by script name, so the two entries expected below mean that both scripts were heard.
  poller.onResult([&](const PollResult &result) { heard[ScriptNameOf(result)] = result; });
  poller.runPass();

  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(Cp936ToUtf8(heard["scaled"].value), "12.3");
  EXPECT_EQ(heard["scaled"].frame, "010300000001840A");
  EXPECT_EQ(heard["scaled"].answer, "010302007BF867");
  EXPECT_EQ(Cp936ToUtf8(heard["broken"].value), "报文效验错误");
  EXPECT_EQ(heard["broken"].frame, "");
  EXPECT_NE(heard["scaled"].time, heard["broken"].time);
  // Both sides are still in code page 936, so they are compared without conversion.
  for (const auto &[name, result] : heard)
    EXPECT_EQ(rows[name][0], result.value) << name;
}

} // namespace
} // namespace telvaro

int main(int argc, char *argv[]) {
  // Must exist before the tests run, since Qt's timers need the application's event handling. It
  // keeps a reference to argc, which lives as long as main does.
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
