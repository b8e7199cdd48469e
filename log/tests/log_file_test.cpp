// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/codepage.h"
#include "log/log_file.h"
#include "log/tests/memory_log_view.h"
#include "log/traffic_log.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <random>
#include <sstream>

namespace telvaro {
namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;

system_clock::time_point localTime(int year, int month, int day, int hour, int minute) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_isdst = -1;
  return system_clock::from_time_t(std::mktime(&local));
}

std::string readFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A folder of its own under the system's temporary folder, removed afterwards, and a clock the
// test sets.
class LogFileTest : public ::testing::Test {
protected:
  fs::path root =
      fs::temp_directory_path() / ("telvaro-log-test-" + std::to_string(std::random_device{}()));
  fs::path folder = root / "log";
  system_clock::time_point now = localTime(2024, 2, 28, 23, 59);
  LogFile::Clock clock = [this] { return now; };

  void TearDown() override { fs::remove_all(root); }

  void touch(const std::string &name) {
    fs::create_directories(folder);
    std::ofstream(folder / name) << "old\n";
  }
};

TEST_F(LogFileTest, WritesEachLineAtOnceIntoTheFileOfItsDay) {
  LogFile file(folder, 30, clock);
  ASSERT_TRUE(file.append("first\r\n"));
  // Visible to a reader while the file is still open: nothing waits in a buffer.
  EXPECT_EQ(readFile(folder / "telvaro-2024-02-28.log"), "first\r\n");
  ASSERT_TRUE(file.append("second\r\n"));
  now = localTime(2024, 2, 29, 0, 1); // a leap day
  ASSERT_TRUE(file.append("third\r\n"));
  EXPECT_EQ(readFile(folder / "telvaro-2024-02-28.log"), "first\r\nsecond\r\n");
  EXPECT_EQ(readFile(folder / "telvaro-2024-02-29.log"), "third\r\n");

  // A new run appends to the day's file instead of replacing it.
  LogFile again(folder, 30, clock);
  ASSERT_TRUE(again.append("fourth\r\n"));
  EXPECT_EQ(readFile(folder / "telvaro-2024-02-29.log"), "third\r\nfourth\r\n");
}

TEST_F(LogFileTest, RemovesOnlyExpiredFilesOfItsOwnNaming) {
  for (const char *name :
       {"telvaro-2024-02-28.log", "telvaro-2024-01-29.log", "telvaro-2024-01-28.log",
        "telvaro-2023-02-28.log", "telvaro-2023-13-01.log", "telvaro-2023-02-28.log.bak",
        "notes.txt", "telvaro-20230228.log"})
    touch(name);
  LogFile file(folder, 30, clock);
  file.removeExpired();
  std::vector<std::string> left;
  for (const auto &entry : fs::directory_iterator(folder))
    left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  // 2024-01-29 is 30 days before 2024-02-28 and stays; 2024-01-28 is 31 days before.
  EXPECT_EQ(left, (std::vector<std::string>{"notes.txt", "telvaro-2023-02-28.log.bak",
                                            "telvaro-2023-13-01.log", "telvaro-20230228.log",
                                            "telvaro-2024-01-29.log", "telvaro-2024-02-28.log"}));

  // The first line of a new day sweeps again, with that day's reckoning.
  ASSERT_TRUE(file.append("x\r\n"));
  EXPECT_TRUE(fs::exists(folder / "telvaro-2024-01-29.log"));
  now = localTime(2024, 2, 29, 0, 0);
  ASSERT_TRUE(file.append("y\r\n"));
  EXPECT_FALSE(fs::exists(folder / "telvaro-2024-01-29.log"));
  EXPECT_TRUE(fs::exists(folder / "telvaro-2024-02-28.log"));

  // A missing folder is nothing to sweep.
  LogFile elsewhere(root / "none", 30, clock);
  elsewhere.removeExpired();
  EXPECT_FALSE(fs::exists(root / "none"));
}

TEST_F(LogFileTest, SaysWhyAFileCannotBeWritten) {
  fs::create_directories(root);
  std::ofstream(root / "log") << "a file where the folder should be\n";
  LogFile file(folder, 30, clock);
  EXPECT_FALSE(file.append("line\r\n"));
  EXPECT_NE(file.error().find((root / "log").string()), std::string::npos) << file.error();
  EXPECT_NE(file.error().find(std::generic_category().message(ENOTDIR)), std::string::npos)
      << file.error();
}

// Files of another naming carry a header: it opens every file the log starts, never one it finds
// already begun (a restart on the same day), and the sweep leaves the other naming's files alone.
TEST_F(LogFileTest, AnotherNamingStartsEachNewFileWithItsHeader) {
  const DayFileNaming data{"telvaro-data-", ".csv"};
  {
    LogFile file(folder, 30, clock, data, "H\r\n");
    ASSERT_TRUE(file.append("a\r\n"));
    now += std::chrono::minutes(2); // past midnight
    ASSERT_TRUE(file.append("b\r\n"));
  }
  LogFile again(folder, 30, clock, data, "H\r\n");
  ASSERT_TRUE(again.append("c\r\n"));
  EXPECT_EQ(readFile(folder / "telvaro-data-2024-02-28.csv"), "H\r\na\r\n");
  EXPECT_EQ(readFile(folder / "telvaro-data-2024-02-29.csv"), "H\r\nb\r\nc\r\n");

  touch("telvaro-data-2023-01-01.csv");
  touch("telvaro-2023-01-01.log");
  again.removeExpired();
  EXPECT_FALSE(fs::exists(folder / "telvaro-data-2023-01-01.csv"));
  EXPECT_TRUE(fs::exists(folder / "telvaro-2023-01-01.log"));
}

// The traffic log with its file: every line reaches the file, also those the view drops at its
// ceiling; notes stay out of it; a failing file is dropped and reported once.
class TrafficLogFileTest : public LogFileTest {
protected:
  MemoryLogView view;
  LogOptions options;
  TrafficLog log{view, [this] { return options; }, true, clock};

  TrafficLogFileTest() { options.showType = options.showLength = false; }
};

TEST_F(TrafficLogFileTest, FileKeepsEveryLineAcrossTheCeilingAndADayChange) {
  LogFile file(folder, 30, clock);
  log.writeTo(&file);
  log.setMaxLines(4);
  std::string expected[2];
  for (int i = 0; i < 10; ++i) {
    if (i == 6)
      now = localTime(2024, 2, 29, 0, 0);
    log.record(LogDirection::Sent, "010300000001840A", LineKind::Serial);
    log.record(LogDirection::Received, "018302C0F1", LineKind::Serial, "010300000001840A");
    const std::string time = i < 6 ? "2024-02-28 23:59:00" : "2024-02-29 00:00:00";
    expected[i < 6 ? 0 : 1] += ">>>01 03 00 00 00 01 84 0A|时间:" + time + "\r\n" +
                               "<<<01 83 02 C0 F1|时间:" + time + "\r\n";
  }
  EXPECT_LE(view.lineCount(), 3u);
  EXPECT_EQ(readFile(folder / "telvaro-2024-02-28.log"), expected[0]);
  EXPECT_EQ(readFile(folder / "telvaro-2024-02-29.log"), expected[1]);
  EXPECT_FALSE(view.notes.empty()) << "the answers have notes in the view, not in the file";
}

TEST_F(TrafficLogFileTest, AFileThatFailsIsDroppedAndReportedOnce) {
  fs::create_directories(root);
  std::ofstream(root / "log") << "a file where the folder should be\n";
  LogFile file(folder, 30, clock);
  int failures = 0;
  log.onFileFailed([&] { ++failures; });
  log.writeTo(&file);
  options.showTime = false;
  log.record(LogDirection::NoAnswer, "", LineKind::Serial);
  log.record(LogDirection::NoAnswer, "", LineKind::Serial);
  EXPECT_EQ(view.text, "<<<无应答\r\n无法写入日志文件: " + file.error() + "\r\n<<<无应答\r\n");
  EXPECT_EQ(failures, 1);
  EXPECT_FALSE(log.writesFile());
}

} // namespace
} // namespace telvaro
