// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ini_text.h"
#include "app/settings.h"
#include "frame/codepage.h"
#include "frame/file_io.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <new>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace telvaro {
namespace {

// Exercises SettingsFile on a real setup.ini, from single saves and loads to saves that fail or
// are killed halfway. Each test on this fixture gets a directory of its own, fills it through the
// save calls or writeFile, and then checks the raw bytes with fileBytes or the parsed values,
// often by way of loadSettings and RecordingControls. Saves that must be killed or refused run in
// forked children, so the signal, the lost privileges and the size limit do not reach the test
// process. The tests of ComPortNumber and PositiveSetting need no directory.
class SettingsTest : public ::testing::Test {
protected:
  std::filesystem::path directory;

  void SetUp() override {
    directory = std::filesystem::temp_directory_path() /
                ("telvaro-settings-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(directory);
    // The directory has to exist before the first save, because saving does not create it;
    // AFailedSaveSaysSoAndLeavesNoTrace relies on that.
    std::filesystem::create_directories(directory);
  }
  void TearDown() override { std::filesystem::remove_all(directory); }

  std::string fileBytes() const {
    return ReadWholeFile(directory / "setup.ini").value_or("<none>");
  }
  void writeFile(const std::string &bytes) const {
    std::ofstream(directory / "setup.ini", std::ios::binary) << bytes;
  }
};

// Records what loadSettings hands to the controls.
struct RecordingControls {
  // Keyed by control name, so the size of each map tells how many different controls were handed a
  // value.
  std::map<std::string, bool> checked;
  std::map<std::string, std::string> texts;
  void setChecked(const SettingEntry &entry, bool on) { checked[std::string(entry.control)] = on; }
  void setText(const SettingEntry &entry, const std::string &text) {
    texts[std::string(entry.control)] = text;
  }
};

// Returns a reference into kSettingEntries. An unknown name throws, so a misspelt control fails
// the test instead of checking some other entry.
const SettingEntry &entryFor(std::string_view control) {
  for (const auto &entry : kSettingEntries)
    if (entry.control == control)
      return entry;
  throw std::logic_error("no such entry");
}

TEST_F(SettingsTest, MissingFileLoadsEverythingEmptyAndOff) {
  SettingsFile file(directory);
  RecordingControls controls;
  loadSettings(file, controls);
  // Every control must be set even without a file, so the counts are checked before the values:
  // the loops below would pass on empty maps.
  EXPECT_EQ(controls.checked.size(), 6u);
  EXPECT_EQ(controls.texts.size(), 6u);
  for (const auto &[control, on] : controls.checked)
    EXPECT_FALSE(on) << control;
  for (const auto &[control, text] : controls.texts)
    EXPECT_EQ(text, "") << control;
}

TEST_F(SettingsTest, WritesTheFileByteForByteAndReadsItBack) {
  SettingsFile file(directory);
  ASSERT_TRUE(file.saveSwitch(entryFor("CheckBox_ShowData"), true));
  ASSERT_TRUE(file.saveSwitch(entryFor("CheckBox_HexDisplay"), false));
  ASSERT_TRUE(file.saveText(entryFor("EditBox_RemoteIp"), "192.168.1.90"));
  // Saves after each keystroke, as typing in the box would. Each save replaces the value before
  // it, so only 3856 is left in the file.
  for (const char *typed : {"3", "38", "385", "3856"})
    ASSERT_TRUE(file.saveText(entryFor("EditBox_ListenPort"), typed));
  ASSERT_TRUE(file.saveText(entryFor("EditBox_Timeout"), "100"));

  EXPECT_EQ(Cp936ToUtf8(fileBytes()), "[数据接收]\r\n显示数据=真\r\n十六进制显示=假\r\n"
                                      "\r\n[TCP客户端]\r\n远程IP=192.168.1.90\r\n"
                                      "\r\n[TCP服务端]\r\n监听端口=3856\r\n"
                                      "\r\n[收发模式]\r\n超时时间=100\r\n");

  // Loads through a new SettingsFile, so the values have to come from the disk and not from the
  // object that saved them.
  RecordingControls controls;
  loadSettings(SettingsFile(directory), controls);
  EXPECT_TRUE(controls.checked["CheckBox_ShowData"]);
  EXPECT_FALSE(controls.checked["CheckBox_HexDisplay"]);
  EXPECT_FALSE(controls.checked["CheckBox_ShowTime"]);
  EXPECT_EQ(controls.texts["EditBox_ListenPort"], "3856");
  EXPECT_EQ(controls.texts["EditBox_RemotePort"], "");
}

TEST_F(SettingsTest, OnlyExactlyTrueChecksABox) {
  // A trailing space after the value, or the English word, leaves the box off; only the third line
  // matches exactly.
  writeFile(Utf8ToCp936("[数据接收]\r\n显示数据=真 \r\n显示时间=true\r\n显示类型=真\r\n"));
  SettingsFile file(directory);
  EXPECT_FALSE(file.isOn(entryFor("CheckBox_ShowData")));
  EXPECT_FALSE(file.isOn(entryFor("CheckBox_ShowTime")));
  EXPECT_TRUE(file.isOn(entryFor("CheckBox_ShowType")));
}

TEST_F(SettingsTest, KeepsForeignSectionsAndLines) {
  // The file uses bare LF line ends. Changing 500 to 50 must keep them, along with the comment and
  // the foreign section.
  const std::string before =
      Utf8ToCp936("; hand-written\n[SerialPorts]\nCom1=/dev/pts/7\n[收发模式]\n轮询时间=500\n");
  writeFile(before);
  SettingsFile file(directory);
  ASSERT_TRUE(file.saveText(entryFor("EditBox_RepeatInterval"), "50"));
  EXPECT_EQ(Cp936ToUtf8(fileBytes()),
            "; hand-written\n[SerialPorts]\nCom1=/dev/pts/7\n[收发模式]\n轮询时间=50\n");
}

TEST_F(SettingsTest, ReadsTheSerialPortMap) {
  // Only two lines count: Com1, and com12 with the spaces around its name and path removed. A name
  // without a number, port 0, an empty path and a name that does not start with Com are dropped.
  writeFile("[SerialPorts]\r\nCom1=/dev/pts/7\r\ncom12 = /dev/ttyUSB0 \r\nComX=/dev/x\r\n"
            "Com0=/dev/zero\r\nCom3=\r\nPort4=/dev/y\r\n");
  const auto ports = SettingsFile(directory).serialPortOverrides();
  EXPECT_EQ(ports, (std::map<int, std::string>{{1, "/dev/pts/7"}, {12, "/dev/ttyUSB0"}}));
}

TEST(ComPortNumber, ReadsComNInAnyCaseAndNothingElse) {
  // Leading zeros are accepted, so Com007 is 7. Signs, inner spaces and trailing letters are not,
  // and a number too large for an int gives no port instead of a clamped one.
  const struct {
    const char *name;
    std::optional<int> number;
  } cases[] = {
      {"Com1", 1},
      {"com12", 12},
      {"COM3", 3},
      {"Com007", 7},
      {"Com0", std::nullopt},
      {"Com", std::nullopt},
      {"Com-1", std::nullopt},
      {"Com+1", std::nullopt},
      {"Com1a", std::nullopt},
      {"Com 1", std::nullopt},
      {"Port1", std::nullopt},
      {"/dev/ttyUSB0", std::nullopt},
      {"Com99999999999", std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ComPortNumber(c.name), c.number) << c.name;
}

TEST_F(SettingsTest, AFailedSaveSaysSoAndLeavesNoTrace) {
  SettingsFile file(directory / "missing-folder");
  EXPECT_FALSE(file.saveText(entryFor("EditBox_Timeout"), "100"));
  EXPECT_FALSE(std::filesystem::exists(directory / "missing-folder"));
}

// A process killed in the middle of saving leaves the old or the new file, never a part of one.
TEST_F(SettingsTest, AKillDuringSavesNeverLeavesAPartialFile) {
  // The two values have the same length and differ in every byte, so a shortened or mixed value
  // equals neither.
  const std::string a(8000, 'a');
  const std::string b(8000, 'b');
  SettingsFile file(directory);
  ASSERT_TRUE(file.saveText(entryFor("EditBox_RemoteIp"), a));
  // Shared with the saving child: how many saves it has finished, and whether one is under way.
  struct Progress {
    std::atomic<int> saves{0};
    std::atomic<bool> saving{false};
  };
  // Mapped as shared before the fork, so parent and child see the same counters. Ordinary memory
  // would be copied, and the parent would never see the child's progress.
  void *shared =
      ::mmap(nullptr, sizeof(Progress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  auto *progress = new (shared) Progress;
  int killedWhileSaving = 0;
  for (int round = 0; round < 5; ++round) {
    progress->saves = 0;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child never leaves this loop and ends only by SIGKILL, so it cannot run on into the
    // test's own checks.
    if (child == 0) {
      for (int i = 0;; ++i) {
        progress->saving = true;
        file.saveText(entryFor("EditBox_RemoteIp"), i % 2 ? a : b);
        progress->saving = false;
        ++progress->saves;
      }
    }
    // Killed once the child is in full swing, after a number of saves that differs by round.
    const int wanted = 1 + 3 * round;
    // The rounds wait for 1, 4, 7, 10 and 13 finished saves. The limit of 30,000 waits of a
    // millisecond makes a stuck child fail the check below instead of hanging the test.
    for (int waited = 0; progress->saves < wanted && waited < 30'000; ++waited)
      ::usleep(1'000);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_GE(progress->saves, wanted) << "round " << round << ": the child did not get to save";
    // Read after waitpid, when the child can no longer change it: a flag still set means the kill
    // fell between the two stores around saveText.
    killedWhileSaving += progress->saving ? 1 : 0;
    const std::string value = file.value(entryFor("EditBox_RemoteIp"));
    EXPECT_TRUE(value == a || value == b) << "round " << round << ": " << value.size() << " bytes";
  }
  // Nearly all of the child's time goes into saving, so the kills land inside a save.
  EXPECT_GE(killedWhileSaving, 1);
  // The object was built by placement new in mapped memory, so it is destroyed by hand before the
  // mapping goes.
  progress->~Progress();
  ::munmap(shared, sizeof(Progress));
  size_t leftovers = 0;
  for (const auto &item : std::filesystem::directory_iterator(directory))
    leftovers += item.path().filename() != "setup.ini";
  // A kill between creating and renaming the temporary file may leave it behind; never setup.ini
  // itself damaged.
  EXPECT_LE(leftovers, 5u);
}

} // namespace
} // namespace telvaro

namespace telvaro {
namespace {

// Runs `save` in a child process that cannot write where it saves: as an unprivileged user (a
// read-only run directory), or with a file size limit (a full disk). Returns what `save` returned.
enum class Obstacle { ReadOnly, Full };
// The child reports through its exit code: 0 for saved, 1 for a failed save, 3 when it could not
// change its user. It leaves with _exit so that the exit handlers and buffers inherited from the
// test process are not run or flushed twice.
template <typename Save> bool saveAgainst(Obstacle obstacle, Save save) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (obstacle == Obstacle::ReadOnly) {
      // The group goes first, because once the user id is given up the process may no longer
      // change its group.
      if (::setgid(65534) != 0 || ::setuid(65534) != 0)
        ::_exit(3);
    } else {
      // By default SIGXFSZ would kill the child at the limit. Ignored, it lets the write fail with
      // an error that the save has to report.
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{64, 64};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::_exit(save() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 3) << "could not drop privileges";
  // The exit code means something only if the child ended by itself, so a child killed by a signal
  // counts as not saved.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(SettingsTest, AReadOnlyOrFullDirectoryLeavesTheOldFileWhole) {
  SettingsFile file(directory);
  ASSERT_TRUE(file.saveText(entryFor("EditBox_RemoteIp"), "10.0.0.1"));
  const std::string before = fileBytes();
  // At 1000 bytes the value is well over the 64-byte file size limit, so the new file cannot be
  // written in full.
  const std::string large(1000, '7');
  for (Obstacle obstacle : {Obstacle::ReadOnly, Obstacle::Full}) {
    EXPECT_FALSE(saveAgainst(obstacle, [&] {
      return file.saveText(entryFor("EditBox_RemoteIp"), large);
    })) << static_cast<int>(obstacle);
    EXPECT_EQ(fileBytes(), before);
  }
  // No temporary file is left behind either.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(SettingsTest, GarbageAndHugeFilesLoadWithoutHarm) {
  std::string garbage;
  for (int i = 0; i < 4096; ++i)
    garbage += static_cast<char>((i * 131 + 7) % 256); // every byte value, NUL and 0xFF included
  const std::string huge(100 * 1024 * 1024, 'x');
  // The byte 0x81 opens a two-byte character in code page 936 but is followed by a line end. The
  // key after it must still be found, and still in the same section.
  const std::string contents = garbage + "\r\n" + Utf8ToCp936("[收发模式]\r\n超时时间=") + huge +
                               "\r\n\x81\r\n" + Utf8ToCp936("轮询时间=50\r\n");
  writeFile(contents);

  RecordingControls controls;
  loadSettings(SettingsFile(directory), controls);
  // The value of 100 MiB is cut to kMaxIniValueBytes, not dropped.
  EXPECT_EQ(controls.texts["EditBox_Timeout"], std::string(kMaxIniValueBytes, 'x'));
  EXPECT_EQ(controls.texts["EditBox_RepeatInterval"], "50");
  EXPECT_FALSE(controls.checked["CheckBox_ShowData"]);
}

TEST(PositiveSetting, TakesOnlyAPositiveWholeNumber) {
  // Blanks around the number and leading zeros are allowed; a sign, an exponent, trailing letters
  // or full-width digits give the fallback of 77. A number too large for an int is held at
  // 2147483647.
  const struct {
    const char *value; // UTF-8; nullptr: the key is missing
    int expected;
  } cases[] = {
      {nullptr, 77}, {"", 77},     {"500", 500},  {" 500\t", 500},
      {"0", 77},     {"-5", 77},   {"+5", 77},    {"1e5", 77},
      {"12abc", 77}, {"１２", 77}, {"00012", 12}, {"99999999999", 2147483647},
  };
  for (const auto &c : cases) {
    const std::string contents =
        c.value ? Utf8ToCp936(std::string("[数据接收]\r\n最多行数=") + c.value + "\r\n") : "";
    EXPECT_EQ(PositiveSetting(contents, kLogMaxLinesEntry, 77), c.expected)
        << (c.value ? c.value : "missing");
  }
  // Each key is its own: another entry of the section does not count.
  EXPECT_EQ(PositiveSetting(Utf8ToCp936("[数据接收]\r\n日志保留天数=7\r\n"), kLogMaxLinesEntry, 77),
            77);
  EXPECT_EQ(PositiveSetting(Utf8ToCp936("[数据接收]\r\n日志保留天数=7\r\n"), kLogKeepDaysEntry, 30),
            7);
}

} // namespace
} // namespace telvaro
