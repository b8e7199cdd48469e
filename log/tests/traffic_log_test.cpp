// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/codepage.h"
#include "log/tests/memory_log_view.h"
#include "log/traffic_log.h"

#include <gtest/gtest.h>

#include <ctime>

namespace telvaro {
namespace {

// 2020-11-07 14:05:09 local time.
std::chrono::system_clock::time_point fixedTime() {
  std::tm local{};
  // std::tm counts years from 1900 and months from 0, so month 10 is November.
  local.tm_year = 2020 - 1900;
  local.tm_mon = 10;
  local.tm_mday = 7;
  local.tm_hour = 14;
  local.tm_min = 5;
  local.tm_sec = 9;
  // A negative value lets mktime work out daylight saving itself. The log formats with localtime_r
  // in the same zone, so the expected texts hold in whatever zone the test runs.
  local.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

// The log reads the options anew for every record, so a test changes them between records without
// building another log. The log is declared last because it refers to the view and its options
// source reads the member before it.
class TrafficLogTest : public ::testing::Test {
protected:
  MemoryLogView view;
  LogOptions options;
  bool twentyFourHour = true;
  TrafficLog log{view, [this] { return options; }, true, fixedTime};

  // The view's text back in the UTF-8 of the test's literals.
  std::string lines() const { return view.text; }
};

// With the default options all three fields follow the data, in the order time, type, length.
// Sixteen hex digits count as 8 bytes, and a missing answer has an empty frame and so 0 bytes.
TEST_F(TrafficLogTest, WritesTheThreeRecordsWithEveryField) {
  log.record(LogDirection::Sent, "010300000001840A", LineKind::Serial);
  log.record(LogDirection::Received, "010302007BF867", LineKind::Serial);
  log.record(LogDirection::NoAnswer, "", LineKind::Serial);
  EXPECT_EQ(lines(),
            ">>>01 03 00 00 00 01 84 0A|时间:2020-11-07 14:05:09|类型:串口|数据长度:8字节\r\n"
            "<<<01 03 02 00 7B F8 67|时间:2020-11-07 14:05:09|类型:串口|数据长度:7字节\r\n"
            "<<<无应答|时间:2020-11-07 14:05:09|类型:串口|数据长度:0字节\r\n");
  EXPECT_EQ(view.caretMoves, 3);
}

// The six switches of each case stand for showData, showTime, showType, showLength, showSent and
// hexDisplay. An odd digit count rounds up: "123" is shown as "12 3" and counts (3 + 1) / 2 = 2
// bytes. In decimal each group is read as one hex number, so "12a" splits into 12 and a and gives
// 18 and 10.
TEST_F(TrafficLogTest, SwitchesShapeTheLine) {
  const struct {
    LogOptions options;
    LogDirection direction;
    const char *frame;
    LineKind line;
    const char *expected;
  } cases[] = {
      {{true, false, false, false, true, true},
       LogDirection::Sent,
       "010300000001840A",
       LineKind::Serial,
       ">>>01 03 00 00 00 01 84 0A\r\n"},
      {{true, false, true, false, true, true},
       LogDirection::Received,
       "0103",
       LineKind::TcpServer,
       "<<<01 03|类型:TCP服务器\r\n"},
      {{true, false, true, true, true, true},
       LogDirection::NoAnswer,
       "",
       LineKind::TcpClient,
       "<<<无应答|类型:TCP客户端|数据长度:0字节\r\n"},
      {{true, false, false, true, true, false},
       LogDirection::Received,
       "FF000A",
       LineKind::Serial,
       "<<<255 0 10|数据长度:3字节\r\n"},
      {{true, false, false, true, true, true},
       LogDirection::Received,
       "123",
       LineKind::Serial,
       "<<<12 3|数据长度:2字节\r\n"},
      {{true, false, false, false, true, false},
       LogDirection::Sent,
       "12a",
       LineKind::Serial,
       ">>>18 10\r\n"},
      {{true, false, false, false, false, true}, LogDirection::Sent, "0103", LineKind::Serial, ""},
      {{false, true, true, true, true, true}, LogDirection::Received, "0103", LineKind::Serial, ""},
  };
  for (const auto &c : cases) {
    // Each case is compared with the whole text, so the line before it has to go.
    view.text.clear();
    options = c.options;
    log.record(c.direction, c.frame, c.line);
    EXPECT_EQ(lines(), c.expected) << c.frame;
  }
}

// The flood has 6000 digits, or 3000 bytes. Its display is cut to the first 2048 digits, or 1024
// bytes, while the length field and the counter are taken from the uncut frame.
TEST_F(TrafficLogTest, AnswersLongerThanAnyFrameAreShownByTheirStart) {
  options.showTime = options.showType = false;
  std::string flood;
  for (int i = 0; i < 3000; ++i)
    flood += "A5";
  log.record(LogDirection::Received, flood, LineKind::TcpClient);
  std::string shown;
  for (int i = 0; i < 1024; ++i)
    shown += i == 0 ? "A5" : " A5";
  EXPECT_EQ(lines(), "<<<" + shown + " ...|数据长度:3000字节\r\n");
  // The counters are indexed by the value of LineKind; 2 is TcpClient and 0 is Serial.
  EXPECT_EQ(log.counters()[2].received, 3000);

  view.text.clear();
  // 2048 digits are exactly 1024 bytes, and only a frame above that limit is cut.
  const std::string longest(2 * 1024, 'B');
  log.record(LogDirection::Received, longest, LineKind::TcpClient);
  EXPECT_EQ(view.text.find("..."), std::string::npos) << "1,024 bytes are shown whole";
}

// The clock format is fixed when a log is constructed, so this needs a second log on the same
// view. Hour 14 becomes 02 with nothing to tell it from the morning.
TEST_F(TrafficLogTest, TwelveHourClockWritesNoMarker) {
  TrafficLog twelve{view, [this] { return options; }, false, fixedTime};
  options.showType = options.showLength = false;
  twelve.record(LogDirection::NoAnswer, "", LineKind::Serial);
  EXPECT_EQ(lines(), "<<<无应答|时间:2020-11-07 02:05:09\r\n");
}

// Hiding sent lines skips only the text; their bytes are still added and the listener still runs.
TEST_F(TrafficLogTest, CountsPerLineAlsoWhenSentLinesAreHidden) {
  std::array<LineCounters, kLineCount> shown{};
  int refreshes = 0;
  log.onCountersChanged([&](const auto &counters) {
    shown = counters;
    ++refreshes;
  });
  options.showSent = false;
  log.record(LogDirection::Sent, "010300000001840A", LineKind::TcpClient);
  log.record(LogDirection::Received, "010302007BF867", LineKind::TcpClient);
  log.record(LogDirection::NoAnswer, "", LineKind::TcpClient);
  log.record(LogDirection::Sent, "123", LineKind::Serial);
  EXPECT_EQ(shown[2].sent, 8);
  EXPECT_EQ(shown[2].received, 7);
  EXPECT_EQ(shown[0].sent, 2);
  EXPECT_EQ(shown[1].sent, 0);
  // One refresh per record, the one without an answer included, although it adds no bytes.
  EXPECT_EQ(refreshes, 4);
  EXPECT_EQ(view.text.find(">>>"), std::string::npos);

  // The master switch stops counting and refreshing too; clearing keeps the counters.
  options.showData = false;
  // With showData off, record returns before it counts or calls the listener.
  log.record(LogDirection::Received, "0103", LineKind::TcpClient);
  EXPECT_EQ(log.counters()[2].received, 7);
  EXPECT_EQ(refreshes, 4);
  // Clearing empties the view's text and leaves the counters alone.
  log.clear();
  EXPECT_TRUE(view.text.empty());
  EXPECT_EQ(log.counters()[2].sent, 8);
}

TEST_F(TrafficLogTest, CountersDoNotWrapPastTwoGigabytes) {
  const std::string frame(2000, 'F'); // 1000 bytes
  options.showData = true;
  // Hidden lines are not formatted or stored, which keeps millions of records cheap.
  options.showSent = false;
  for (int i = 0; i < 2'200'000; ++i)
    log.record(LogDirection::Sent, frame, LineKind::Serial);
  // 2,200,000 records of 1000 bytes exceed 2,147,483,647, the largest signed 32-bit value.
  EXPECT_EQ(log.counters()[0].sent, 2'200'000'000LL);
}

TEST_F(TrafficLogTest, ChineseTextReachesTheViewAsUtf8) {
  // appendLine takes CP936 text, converts it on the way to the view and adds the line break.
  log.appendLine(Utf8ToCp936("启动失败：端口被占用"));
  EXPECT_EQ(view.text, "启动失败：端口被占用\r\n");
}

// The ceiling of 100 allows 99 ended lines. The hundredth append makes 100, so 100 - 99 + 100 / 10
// = 11 lines go and 89 stay; eleven more appends bring it back to 100. The maximum is taken after
// each append, when the trimming is already done.
TEST_F(TrafficLogTest, ViewKeepsTheNewestLinesDroppingTheOldestInBlocks) {
  log.setMaxLines(100);
  size_t most = 0;
  for (int i = 0; i < 1000; ++i) {
    log.appendLine("line " + std::to_string(i));
    most = std::max(most, view.lineCount());
  }
  // 99 lines of the log and the empty line after them make the hundred lines the view shows.
  EXPECT_EQ(most, 99u);
  // A tenth goes at once: one removal per eleven appends, not one per append.
  EXPECT_LE(view.removals, 1000 / 10);
  // What stays is the newest lines in order, and the caret still ends on the last line.
  const size_t kept = view.lineCount();
  // 89 is the count straight after a removal, the lowest it gets once the view has filled.
  EXPECT_GE(kept, 89u);
  std::string newest;
  for (size_t i = 1000 - kept; i < 1000; ++i)
    newest += "line " + std::to_string(i) + "\r\n";
  EXPECT_EQ(view.text, newest);
  // The caret is moved after the trimming, so it matches the shortened text.
  EXPECT_EQ(view.selected, (std::pair{view.text.size(), view.text.size()}));

  // A lower ceiling applies at once; one line of the log always stays.
  log.setMaxLines(0);
  // A ceiling of 0 is raised to 1, which allows one ended line; 1 / 10 adds nothing to the
  // removal, so the newest line stays.
  EXPECT_EQ(view.text, "line 999\r\n");
}

TEST_F(TrafficLogTest, AnswersThatAreNotPlainlyGoodGetANoteOutsideTheText) {
  options.showTime = options.showType = options.showLength = false;
  const char *request = "010300000001840A";
  log.record(LogDirection::Sent, request, LineKind::Serial);
  log.record(LogDirection::Received, "018302C0F1", LineKind::Serial, request);
  log.record(LogDirection::Received, "010302007BF867", LineKind::Serial, request);
  log.record(LogDirection::Received, "02030200013D84", LineKind::Serial, request);
  log.record(LogDirection::NoAnswer, "", LineKind::Serial, request);
  EXPECT_EQ(lines(),
            ">>>01 03 00 00 00 01 84 0A\r\n<<<01 83 02 C0 F1\r\n<<<01 03 02 00 7B F8 67\r\n"
            "<<<02 03 02 00 01 3D 84\r\n<<<无应答\r\n");
  EXPECT_EQ(view.notes,
            (std::map<size_t, std::string>{{1, "异常应答: 功能码 03, 异常码 02 非法数据地址"},
                                           {3, "站号不符: 请求 01, 应答 02"}}));

  // The decimal display and a hidden record change nothing of what is explained.
  view.setText({});
  // The explanation is made from the raw frame, not from the text shown. Emptying the view also
  // dropped the notes, so this line is number 0 again.
  options.hexDisplay = false;
  log.record(LogDirection::Received, "018302C0F2", LineKind::Serial, request);
  EXPECT_EQ(view.notes, (std::map<size_t, std::string>{{0, "CRC校验错误"}}));
  // A hidden record returns before the view is touched, so no second note appears.
  options.showData = false;
  log.record(LogDirection::Received, "018302C0F2", LineKind::Serial, request);
  EXPECT_EQ(view.notes.size(), 1u);
}

// In this text "beta" stands at 6, "Beta" at 12 and the last "beta" at 32. A search starts at the
// end of the selection, so a repeated call moves on from the match before it.
TEST(FindNext, WalksMatchesFromTheCaretAndRestartsAtTheEnd) {
  MemoryLogView view;
  LogOptions options;
  TrafficLog log{view, [&] { return options; }};
  view.text = "alpha beta\r\nBeta gamma\r\nbetamax beta\r\n";
  // The caret at the very end makes the first search start from 0.
  view.selected = {view.text.size(), view.text.size()};

  ASSERT_TRUE(log.findNext("beta"));
  EXPECT_EQ(view.selected, (std::pair<size_t, size_t>{6, 10}));
  ASSERT_TRUE(log.findNext("BETA"));
  EXPECT_EQ(view.selected, (std::pair<size_t, size_t>{12, 16}));
  ASSERT_TRUE(log.findNext("beta")); // "betamax" is not a whole word
  EXPECT_EQ(view.selected, (std::pair<size_t, size_t>{32, 36}));
  // The selection ends at 36, short of the text's end, so the search does not go back to the top.
  // A failed search leaves the selection as it was.
  EXPECT_FALSE(log.findNext("beta"));
  EXPECT_EQ(view.selected, (std::pair<size_t, size_t>{32, 36}));

  // A keyword that stands only before the caret is not found.
  view.selected = {20, 20};
  EXPECT_FALSE(log.findNext("alpha"));
  EXPECT_EQ(view.selected, (std::pair<size_t, size_t>{20, 20}));
  // The view finds nothing for an empty keyword.
  EXPECT_FALSE(log.findNext(""));
}

TEST(NotFoundMessage, QuotesTheKeyword) {
  // The keyword is put between CP936 pieces byte for byte, so it has to be CP936 as well; the
  // result is converted back for the comparison.
  EXPECT_EQ(Cp936ToUtf8(NotFoundMessage(Utf8ToCp936("站号"))), "没有找到与“站号”匹配的文本");
}

} // namespace
} // namespace telvaro
