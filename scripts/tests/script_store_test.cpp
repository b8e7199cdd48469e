// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/codepage.h"
#include "frame/file_io.h"
#include "scripts/script_store.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace telvaro {
namespace {

namespace fs = std::filesystem;

// Tests ScriptStore on a real disk, with a new run directory for each test. The helpers build a
// record with its path, put raw bytes into the script folder and read a file back as UTF-8, so
// that what the store writes is compared as text and what it reads can be malformed at will. Later
// tests run the write in a child process that is denied the disk, to see that a failed write
// leaves the old file as it was.
class ScriptStoreTest : public ::testing::Test {
protected:
  fs::path runDirectory;
  std::unique_ptr<ScriptStore> store;

  void SetUp() override {
    // Process number and test name together keep tests apart, also when several test processes run
    // at once.
    runDirectory = fs::temp_directory_path() /
                   ("telvaro-scripts-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(runDirectory);
    // The store does not create its folder, so a write needs it to be there already.
    fs::create_directories(runDirectory / "script");
    store = std::make_unique<ScriptStore>(runDirectory);
  }
  void TearDown() override { fs::remove_all(runDirectory); }

  ScriptRecord record(const char *nameUtf8) const {
    ScriptRecord r;
    r.name = Utf8ToCp936(nameUtf8);
    // The store writes by the path alone and does not look at the name, so a record without a path
    // would be refused.
    r.path = store->pathFor(r.name);
    return r;
  }
  // The file name is used as given and the bytes are not converted; a caller that wants code page
  // 936 content converts it first.
  void writeRaw(const char *fileUtf8, const std::string &bytes) const {
    std::ofstream(runDirectory / "script" / fileUtf8, std::ios::binary) << bytes;
  }
  std::string fileUtf8(const char *fileUtf8) const {
    // The marker tells a file that cannot be read from one that is empty.
    return Cp936ToUtf8(ReadWholeFile(runDirectory / "script" / fileUtf8).value_or("<none>"));
  }
};

TEST_F(ScriptStoreTest, WritesTheTwoFileFormsByteForByte) {
  ScriptRecord numeric = record("温度");
  numeric.station = "0";
  numeric.dataType = "0";
  numeric.registerText = "40001";
  numeric.valueType = "6";
  numeric.decimals = "1";
  numeric.access = "1";
  numeric.upstreamFormula = "%s+10";
  numeric.downstreamFormula = "%s-10";
  ASSERT_EQ(store->write(numeric), ScriptStore::WriteResult::Written);
  EXPECT_EQ(fileUtf8("温度.json"),
            R"({"站号":"0","数据类型":"0","寄存器":"40001","数值类型":"6","小数位数":"1",)"
            R"("读写":"1","上行公式":"%s+10","下发公式":"%s-10"})");

  // To the store "假" is an ordinary text: all eight members are written, whether their fields were
  // shown or not.
  const std::string absent = Utf8ToCp936("假");
  ScriptRecord coil = record("coil");
  coil.station = "0";
  coil.dataType = "1";
  coil.registerText = "00001";
  coil.valueType = coil.decimals = coil.upstreamFormula = coil.downstreamFormula = absent;
  coil.access = "0";
  ASSERT_EQ(store->write(coil), ScriptStore::WriteResult::Written);
  EXPECT_EQ(fileUtf8("coil.json"),
            R"({"站号":"0","数据类型":"1","寄存器":"00001","数值类型":"假","小数位数":"假",)"
            R"("读写":"0","上行公式":"假","下发公式":"假"})");

  EXPECT_EQ(store->read(numeric.path), numeric);
  EXPECT_EQ(store->read(coil.path), coil);

  // A script for a dialling device carries its device as a ninth member, and only then.
  ScriptRecord meter = numeric;
  meter.name = record("电表").name;
  // Name and path change together. With the old path this write would replace "温度.json".
  meter.path = record("电表").path;
  meter.device = Utf8ToCp936("DTU-东1");
  ASSERT_EQ(store->write(meter), ScriptStore::WriteResult::Written);
  EXPECT_EQ(fileUtf8("电表.json"),
            R"({"站号":"0","数据类型":"0","寄存器":"40001","数值类型":"6","小数位数":"1",)"
            R"("读写":"1","上行公式":"%s+10","下发公式":"%s-10","设备":"DTU-东1"})");
  EXPECT_EQ(store->read(meter.path), meter);
}

TEST_F(ScriptStoreTest, SlashesAndDotsSurviveTheRoundTrip) {
  // The name is cut at the last dot, so "a.b.json" gives back "a.b" and not "a".
  ScriptRecord r = record("a.b");
  r.upstreamFormula = "%s/10";
  ASSERT_EQ(store->write(r), ScriptStore::WriteResult::Written);
  // The writer escapes the slash as "\/"; the raw string holds that backslash literally.
  EXPECT_NE(fileUtf8("a.b.json").find(R"("上行公式":"%s\/10")"), std::string::npos);
  EXPECT_EQ(store->read(r.path).upstreamFormula, "%s/10");
  EXPECT_EQ(store->read(r.path).name, "a.b");
}

TEST_F(ScriptStoreTest, ReadingIsLenientAndNeverFails) {
  // Members are found by key, so their order is free. A number is taken as its text, and a missing
  // member such as the value type leaves its field empty.
  writeRaw("numbers.json", Utf8ToCp936(R"({"读写":1, "站号": 12.5, "寄存器":"40002"})"));
  const ScriptRecord numbers = store->read(store->pathFor("numbers"));
  EXPECT_EQ(numbers.station, "12.5");
  EXPECT_EQ(numbers.access, "1");
  EXPECT_EQ(numbers.registerText, "40002");
  EXPECT_EQ(numbers.valueType, "");

  // Plain text, an empty file, and four bytes that are no JSON; the length is given so that
  // exactly those four are taken.
  for (const std::string &junk :
       {std::string("not json at all"), std::string(), std::string("\xFF\xFE{\x81", 4)}) {
    writeRaw("junk.json", junk);
    const ScriptRecord empty = store->read(store->pathFor("junk"));
    EXPECT_EQ(empty.station, "");
    EXPECT_EQ(empty.downstreamFormula, "");
  }
  // A missing file is parsed as empty text and so gives the same empty fields as junk.
  EXPECT_EQ(store->read(store->pathFor("missing")).registerText, "");
}

TEST_F(ScriptStoreTest, ListsJsonFilesInFolderOrder) {
  writeRaw("温度.json", "{}");
  writeRaw("压力.json", "not json");
  writeRaw("notes.txt", "{}");
  writeRaw("UPPER.JSON", "{}");
  // A folder whose name ends in ".json" passes the extension test and must be dropped for not
  // being a regular file.
  fs::create_directories(runDirectory / "script" / "folder.json");

  // The order of a directory is up to the file system, so the expected list comes from walking the
  // same folder and not from a fixed order.
  std::vector<fs::path> expected;
  for (const auto &entry : fs::directory_iterator(runDirectory / "script"))
    if (entry.is_regular_file() && entry.path().filename() != "notes.txt")
      expected.push_back(entry.path());
  int calls = 0;
  EXPECT_EQ(store->list([&] { ++calls; }), expected);
  EXPECT_EQ(calls, 3);

  struct Rows : ScriptRows {
    // The row present from the start must be gone afterwards, which shows that the list is cleared
    // before it is filled.
    std::vector<std::pair<std::string, fs::path>> rows{{"stale", "stale"}};
    void clearRows() override { rows.clear(); }
    void appendRow(const std::string &name, const fs::path &path) override {
      rows.emplace_back(Cp936ToUtf8(name), path);
    }
  } rows;
  refreshScriptList(*store, rows);
  ASSERT_EQ(rows.rows.size(), 3u);
  for (const auto &[name, path] : rows.rows)
    EXPECT_TRUE(name == "温度" || name == "压力" || name == "UPPER") << name;

  // Opening a missing folder sets the error code, and the loop in list then ends before its first
  // step.
  EXPECT_TRUE(ScriptStore(runDirectory / "nowhere").list().empty());
}

// A folder unpacked from an archive made on a Chinese Windows system: file names in code page
// 936, which is no UTF-8. Each keeps its own bytes; its name is read as the system text it is.
TEST_F(ScriptStoreTest, FileNamesInCodePage936KeepTheirBytes) {
  // Had the names lost their bytes to replacement characters, two of equal length could become the
  // same text.
  const std::string pump = Utf8ToCp936("泵1"), flow = Utf8ToCp936("流1"); // equal in length
  for (const std::string &name : {pump, flow})
    std::ofstream(runDirectory / "script" / (name + ".json"), std::ios::binary)
        << Utf8ToCp936(R"({"寄存器":"40001"})");

  struct Rows : ScriptRows {
    std::map<std::string, fs::path> rows;
    void clearRows() override { rows.clear(); }
    void appendRow(const std::string &name, const fs::path &path) override {
      // emplace ignores a key that is already there, so two rows mean two distinct names.
      rows.emplace(name, path);
    }
  } rows;
  refreshScriptList(*store, rows);
  ASSERT_EQ(rows.rows.size(), 2u);
  // Built from the raw bytes; pathFor would give the UTF-8 spelling, which is a different file.
  const fs::path pumpFile = runDirectory / "script" / (pump + ".json");
  EXPECT_EQ(rows.rows[pump], pumpFile);
  EXPECT_EQ(store->find(pump), pumpFile);

  ScriptRecord read = store->read(pumpFile);
  EXPECT_EQ(read.name, pump);
  EXPECT_EQ(read.registerText, "40001");
  read.registerText = "40002";
  // The record still carries the path it was read from, so the same file is replaced. The count of
  // two below shows that no second file in UTF-8 spelling appeared beside it.
  ASSERT_EQ(store->write(read), ScriptStore::WriteResult::Written);
  EXPECT_EQ(store->read(pumpFile).registerText, "40002");
  EXPECT_EQ(store->list().size(), 2u);

  ASSERT_TRUE(store->remove(rows.rows[flow]));
  EXPECT_EQ(store->list(), std::vector<fs::path>{pumpFile});
}

TEST_F(ScriptStoreTest, RefusesNamesThatAreNoPlainFileName) {
  // The store refuses these at different checks: "a/b" gives a path whose parent is not the script
  // folder, "dot." a file name whose stem ends in a dot, and the empty name the file ".json",
  // which has no extension at all.
  for (const char *name : {"", ".", "..", "../escape", "a/b", "a\\b", "c:", "x*", "why?", "\"q\"",
                           "<a>", "p|q", "tab\there", "dot.", "blank "}) {
    EXPECT_FALSE(IsValidScriptName(Utf8ToCp936(name))) << name;
    ScriptRecord r = record(name);
    EXPECT_EQ(store->write(r), ScriptStore::WriteResult::InvalidName) << name;
  }
  // The file is checked as well as the name: only a "*.json" file of the folder is written.
  for (const fs::path &file : {runDirectory / "x.json", runDirectory / "script" / "x.txt",
                               runDirectory / "script" / "sub" / "x.json"}) {
    ScriptRecord r = record("x");
    // The name "x" is valid throughout, so the refusal comes from the path: wrong folder, wrong
    // extension, and a folder below the right one.
    r.path = file;
    EXPECT_EQ(store->write(r), ScriptStore::WriteResult::InvalidName) << file;
  }
  // Nothing reached the disk, in the folder or beside it.
  EXPECT_TRUE(fs::is_empty(runDirectory / "script"));
  // The one entry is "script" itself; "../escape" would have landed here as a second.
  EXPECT_EQ(std::distance(fs::directory_iterator(runDirectory), fs::directory_iterator()), 1);

  // A Chinese character whose second byte is the code of '\\' or '|' is a valid name.
  for (const char *name : {"温度", "a.b", "俓", "泵站 1#", ".hidden"})
    EXPECT_TRUE(IsValidScriptName(Utf8ToCp936(name))) << name;
}

TEST_F(ScriptStoreTest, RemovesFilesAndSaysWhenItCannot) {
  ScriptRecord r = record("gone");
  ASSERT_EQ(store->write(r), ScriptStore::WriteResult::Written);
  EXPECT_TRUE(store->remove(r.path));
  // Removing a file that is not there is no error to the file system, but nothing was deleted, so
  // the result is false as well.
  EXPECT_FALSE(store->remove(r.path));
  EXPECT_TRUE(store->list().empty());
}

TEST_F(ScriptStoreTest, AFailedWriteSaysSo) {
  const ScriptStore noFolder(runDirectory / "nowhere");
  ScriptRecord r = record("x");
  // The path has to lie in this store's own folder. Otherwise the write would end at the folder
  // check with InvalidName and never try the disk.
  r.path = noFolder.pathFor(r.name);
  EXPECT_EQ(noFolder.write(r), ScriptStore::WriteResult::Failed);
}

} // namespace
} // namespace telvaro

namespace telvaro {
namespace {

// Runs `write` in a child process that cannot write into the folder: as an unprivileged user, or
// with a file size limit standing for a full disk. Returns what the write gave.
template <typename Write> ScriptStore::WriteResult writeAgainst(bool readOnly, Write write) {
  // Dropped rights and a lowered limit cannot simply be taken back, so they are confined to a
  // child. It leaves by _exit, which skips the exit handlers and static destructors inherited from
  // the test program.
  const pid_t child = ::fork();
  if (child == 0) {
    if (readOnly) {
      // The group goes first, because after the user has changed the process may no longer change
      // its group. The switch needs a parent with the right to do so, such as root. Code 9 is no
      // WriteResult, so the parent can tell a failed switch from a failed write.
      if (::setgid(65534) != 0 || ::setuid(65534) != 0)
        ::_exit(9);
    } else {
      // Passing the size limit raises this signal, which by default ends the process. Ignored, it
      // lets the write call return an error that the store can report.
      std::signal(SIGXFSZ, SIG_IGN);
      // Sixty-four bytes, as soft and hard limit alike, are far fewer than the record that the
      // test writes.
      const rlimit limit{64, 64};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::_exit(static_cast<int>(write()));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child ended by a signal has no exit code to convert, so that case is caught here first.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 9);
  // The result travels as the exit code; the enum's values 0 to 2 fit into its eight bits.
  return static_cast<ScriptStore::WriteResult>(WEXITSTATUS(status));
}

TEST_F(ScriptStoreTest, AReadOnlyOrFullFolderKeepsTheOldScript) {
  ScriptRecord r = record("keep");
  r.registerText = "40001";
  ASSERT_EQ(store->write(r), ScriptStore::WriteResult::Written);
  const std::string before = fileUtf8("keep.json");
  // Long enough to pass the 64-byte limit, so the second round fails for size and not by chance.
  r.upstreamFormula = std::string(500, '9');
  for (bool readOnly : {true, false}) {
    EXPECT_EQ(writeAgainst(readOnly, [&] { return store->write(r); }),
              ScriptStore::WriteResult::Failed);
    // Compared after each round: a write that opened the file itself and then failed would have
    // left it empty or cut short.
    EXPECT_EQ(fileUtf8("keep.json"), before);
  }
  // No temporary file is left behind either: the folder holds the one script and nothing else.
  EXPECT_EQ(
      std::distance(fs::directory_iterator(runDirectory / "script"), fs::directory_iterator()), 1);
}

TEST_F(ScriptStoreTest, GarbageAndHugeScriptFilesReadAsEmptyOrPartial) {
  // 97 is odd, so the pattern runs through all 256 byte values before it repeats, 16 times in 4096
  // bytes, and is the same in every run.
  std::string garbage;
  for (int i = 0; i < 4096; ++i)
    garbage += static_cast<char>((i * 97 + 3) % 256);
  writeRaw("garbage.json", garbage);
  // The last 0x81 would begin a two-byte character, but the closing quote after it is no valid
  // second byte and must still end the string.
  writeRaw("badgbk.json",
           "{\"\x81\x20\":\"\xFF\xFE\",\"" + Utf8ToCp936("寄存器") + "\":\"4\x81\"}");
  // The register stands before a member of 100 MiB and must be found however long the rest is.
  writeRaw("huge.json", "{\"" + Utf8ToCp936("寄存器") + "\":\"40001\",\"x\":\"" +
                            std::string(100 * 1024 * 1024, 'y') + "\"}");
  EXPECT_EQ(store->read(store->pathFor("garbage")).station, "");
  // Bytes that are no code page 936 text read as replacement characters, which the code page
  // gives back as '?'; the key made of them matches no field.
  ScriptRecord badgbk = record("badgbk");
  badgbk.registerText = "4?";
  EXPECT_EQ(store->read(badgbk.path), badgbk);
  EXPECT_EQ(store->read(store->pathFor("huge")).registerText, "40001");
  // Listing goes by file name and type without reading the content, so the unusable files are
  // listed too.
  EXPECT_EQ(store->list().size(), 3u);
}

} // namespace
} // namespace telvaro
