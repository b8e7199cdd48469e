// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/codepage.h"
#include "scripts/data_recorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace telvaro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// Drives DataRecorder against a real folder in the temporary directory and reads the CSV files
// back as raw bytes, so byte order mark, line ends and column order are all compared. The fixture
// sets the time zone to UTC and hands the recorder a clock that reads `now` at each call, so a
// test moves time by changing that member. Results come from one helper with a fixed script, frame
// and answer; a test chooses the time, the value and the device.
std::string readFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class DataRecorderTest : public ::testing::Test {
protected:
  // The random number keeps runs apart. Neither this folder nor the one below is created here, so
  // a test that needs one makes it first.
  fs::path root =
      fs::temp_directory_path() / ("telvaro-data-test-" + std::to_string(std::random_device{}()));
  fs::path folder = root / "data";
  // One second before the end of a leap day: adding two seconds crosses into 1 March, and the day
  // before it must come out as 29 February.
  system_clock::time_point now = sys_days{2024y / 2 / 29} + 23h + 59min + 59s;

  void SetUp() override {
    // The expected rows and file names are in UTC, hence the "+00:00". The C library takes up a
    // changed TZ at the call of tzset.
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  void TearDown() override {
    fs::remove_all(root);
    unsetenv("TZ");
    tzset();
  }
  // The value is given in UTF-8 and stored in code page 936, as a poll result carries it; the
  // script column is the path's file name without ".json".
  PollResult result(system_clock::time_point at, const char *valueUtf8,
                    const char *device = "") const {
    return {at,
            "/run/script/温度.json",
            Utf8ToCp936(valueUtf8),
            "010300000001840A",
            "010302007BF867",
            device};
  }
};

// The escapes are the UTF-8 byte order mark. The last one ends before "time" because 't' is no
// hexadecimal digit.
constexpr const char *kHeader = "\xEF\xBB\xBFtime,script,value,frame,answer,ok,device\r\n";

// Each day's rows go to that day's file, decided by the time of the row: a request sent at
// 23:59:59.900 whose result is written after midnight still belongs to the day before.
TEST_F(DataRecorderTest, WritesEachRowIntoTheFileOfItsOwnDay) {
  DataRecorder recorder(folder, 30, [this] { return now; });
  ASSERT_TRUE(recorder.record(result(now + 900ms, "12.3")));
  now += 2s;
  // The clock now reads 00:00:01, and 1100 ms earlier is 23:59:59.900 on 29 February, the same
  // instant as the first row.
  ASSERT_TRUE(recorder.record(result(now - 1100ms, "报文效验错误")));
  ASSERT_TRUE(recorder.record(result(now, "12.4")));

  EXPECT_EQ(readFile(folder / "telvaro-data-2024-02-29.csv"),
            std::string(kHeader) +
                "2024-02-29T23:59:59.900+00:00,温度,12.3,010300000001840A,010302007BF867,true,\r\n"
                "2024-02-29T23:59:59.900+00:00,温度,报文效验错误,010300000001840A,"
                "010302007BF867,false,\r\n");
  EXPECT_EQ(
      readFile(folder / "telvaro-data-2024-03-01.csv"),
      std::string(kHeader) +
          "2024-03-01T00:00:01.000+00:00,温度,12.4,010300000001840A,010302007BF867,true,\r\n");
}

// A file of the day begun before rows named their device keeps its six columns to the end of the
// day, device or not; the next day's file names the device.
TEST_F(DataRecorderTest, AFileBegunWithoutTheDeviceColumnKeepsItsColumns) {
  const std::string oldFile = "\xEF\xBB\xBFtime,script,value,frame,answer,ok\r\n"
                              "2024-02-29T08:00:00.000+00:00,温度,12.1,010300000001840A,"
                              "010302007BF867,true\r\n";
  fs::create_directories(folder);
  std::ofstream(folder / "telvaro-data-2024-02-29.csv", std::ios::binary) << oldFile;
  DataRecorder recorder(folder, 30, [this] { return now; });
  ASSERT_TRUE(recorder.record(result(now, "12.3", "DTU0003")));
  // Two seconds on is 1 March although the clock itself stays at 29 February: the row's time picks
  // the file.
  ASSERT_TRUE(recorder.record(result(now + 2s, "12.4", "DTU0003")));

  EXPECT_EQ(readFile(folder / "telvaro-data-2024-02-29.csv"),
            oldFile +
                "2024-02-29T23:59:59.000+00:00,温度,12.3,010300000001840A,010302007BF867,true\r\n");
  EXPECT_EQ(readFile(folder / "telvaro-data-2024-03-01.csv"),
            std::string(kHeader) + "2024-03-01T00:00:01.000+00:00,温度,12.4,010300000001840A,"
                                   "010302007BF867,true,DTU0003\r\n");
}

TEST_F(DataRecorderTest, AFileThatCannotBeWrittenSaysWhy) {
  // The parent must exist, or the plain file that blocks the data folder could not be created.
  fs::create_directories(root);
  std::ofstream(folder) << "a file where the folder should be\n";
  DataRecorder recorder(folder, 30, [this] { return now; });
  EXPECT_FALSE(recorder.record(result(now, "1")));
  EXPECT_NE(recorder.error().find(folder.string()), std::string::npos) << recorder.error();
}

// Thirty days before 29 February is 30 January. That day's file is still kept; the one of 29
// January goes, and files with another name pattern stay whatever their date.
TEST_F(DataRecorderTest, RemovesOnlyDataFilesOlderThanTheDaysKept) {
  fs::create_directories(folder);
  for (const char *name : {"telvaro-data-2024-01-29.csv", "telvaro-data-2024-01-30.csv",
                           "telvaro-2024-01-01.log", "notes.csv"})
    std::ofstream(folder / name) << "x\n";
  DataRecorder recorder(folder, 30, [this] { return now; });
  recorder.removeExpired();
  EXPECT_FALSE(fs::exists(folder / "telvaro-data-2024-01-29.csv"));
  EXPECT_TRUE(fs::exists(folder / "telvaro-data-2024-01-30.csv"));
  EXPECT_TRUE(fs::exists(folder / "telvaro-2024-01-01.log"));
  EXPECT_TRUE(fs::exists(folder / "notes.csv"));
}

} // namespace
} // namespace telvaro
