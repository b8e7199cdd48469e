// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run_directory.h"

#include "frame/codepage.h"
#include "frame/file_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace telvaro {
namespace {

namespace fs = std::filesystem;

// A scratch tree with a program folder, a home and a data home; the program folder starts as a
// build tree (no installed template beside it).
class RunDirectoryTest : public ::testing::Test {
protected:
  fs::path root;
  RunDirectoryPlaces places;
  // Held as code page 936 bytes with CRLF line ends, so a seeded setup.ini can be compared with it
  // byte for byte.
  const std::string templateBytes = Utf8ToCp936("[收发模式]\r\n超时时间=100\r\n");

  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // trees.
    root = fs::temp_directory_path() /
           ("telvaro-rundir-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    places.programFolder = root / "prefix" / "bin";
    places.home = root / "home";
    places.dataHome = root / "data";
    // The data home is left out on purpose: several tests check whether PrepareRunDirectory
    // creates it.
    fs::create_directories(places.programFolder);
    fs::create_directories(places.home);
  }
  void TearDown() override { fs::remove_all(root); }

  // The parent folders come first because an ofstream does not create them. The stream is a
  // temporary, so the file is closed when the statement ends and the next read sees all its bytes.
  static void write(const fs::path &file, const std::string &bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }
  static std::string read(const fs::path &file) { return ReadWholeFile(file).value_or("<none>"); }

  // The template's presence is what turns the build tree into an installed program, so a test
  // calls this before PrepareRunDirectory.
  void install() { write(InstalledTemplatePath(places.programFolder), templateBytes); }
};

TEST_F(RunDirectoryTest, AWritableBuildTreeIsItsOwnRunDirectoryAndNothingElseIsMade) {
  const RunDirectory chosen = PrepareRunDirectory(places);
  EXPECT_EQ(chosen.path, places.programFolder);
  EXPECT_EQ(chosen.problem, "");
  EXPECT_FALSE(fs::exists(places.dataHome));
  EXPECT_FALSE(fs::exists(places.programFolder / "setup.ini"));
}

TEST_F(RunDirectoryTest, AnInstalledProgramUsesThePerUserFolderSeededOnce) {
  install();
  const RunDirectory first = PrepareRunDirectory(places);
  EXPECT_EQ(first.path, places.dataHome / "telvaro");
  EXPECT_EQ(first.problem, "");
  EXPECT_EQ(read(first.path / "setup.ini"), templateBytes);
  EXPECT_TRUE(fs::is_directory(first.path / "script"));
  EXPECT_TRUE(fs::is_empty(first.path / "script"));
  EXPECT_FALSE(fs::exists(places.programFolder / "setup.ini"));

  // The timeout goes from 100 to 250 so that the file differs from the template: if the second
  // call seeded the folder again, the comparison below would fail.
  const std::string changed = Utf8ToCp936("[收发模式]\r\n超时时间=250\r\n");
  write(first.path / "setup.ini", changed);
  write(first.path / "script" / "pump.json", "{}");
  const RunDirectory second = PrepareRunDirectory(places);
  EXPECT_EQ(second.path, first.path);
  EXPECT_EQ(read(second.path / "setup.ini"), changed);
  EXPECT_EQ(read(second.path / "script" / "pump.json"), "{}");
}

TEST_F(RunDirectoryTest, ThePerUserFolderFollowsXdgDataHomeOnlyWhenItIsAbsolute) {
  install();
  // An absolute data home is used as it is; an empty or a relative one gives way to .local/share
  // below the home. The last two cases share one folder, so the third finds it already seeded by
  // the second.
  const struct {
    fs::path dataHome;
    fs::path expected;
  } cases[] = {
      {root / "data", root / "data" / "telvaro"},
      {"", root / "home" / ".local" / "share" / "telvaro"},
      {"relative/data", root / "home" / ".local" / "share" / "telvaro"},
  };
  for (const auto &c : cases) {
    places.dataHome = c.dataHome;
    EXPECT_EQ(PrepareRunDirectory(places).path, c.expected) << c.dataHome;
    EXPECT_EQ(read(c.expected / "setup.ini"), templateBytes) << c.dataHome;
  }
}

TEST_F(RunDirectoryTest, AProgramFolderThatCannotBeWrittenFallsBackToThePerUserFolder) {
  // A folder below a plain file: no user, root included, can create anything in it.
  write(root / "plain-file", "x");
  places.programFolder = root / "plain-file" / "bin";
  const RunDirectory chosen = PrepareRunDirectory(places);
  EXPECT_EQ(chosen.path, places.dataHome / "telvaro");
  EXPECT_EQ(chosen.problem, "");
  EXPECT_TRUE(fs::is_directory(chosen.path / "script"));
  // No template could be found: the folder starts without setup.ini, as the settings allow.
  EXPECT_FALSE(fs::exists(chosen.path / "setup.ini"));
}

TEST_F(RunDirectoryTest, AGivenFolderWinsOverBothAndIsMadeReadyTheSameWay) {
  install();
  // The expected paths have no trailing separator and no ".." left in them. This matters because
  // fs::path compares by its parts: "site-b/" and "site-b" are not equal. The folder "x" is not
  // created by the test.
  const struct {
    std::string given;
    fs::path expected;
  } cases[] = {
      {(root / "site-a").string(), root / "site-a"},
      {(root / "site-b").string() + "/", root / "site-b"}, // no trailing separator kept
      {(root / "x" / ".." / "site-c").string(), root / "site-c"},
  };
  for (const auto &c : cases) {
    places.given = c.given;
    const RunDirectory chosen = PrepareRunDirectory(places);
    EXPECT_EQ(chosen.path, c.expected);
    EXPECT_EQ(chosen.problem, "");
    EXPECT_EQ(read(c.expected / "setup.ini"), templateBytes) << c.given;
    EXPECT_TRUE(fs::is_directory(c.expected / "script")) << c.given;
  }
  // Checked once after the loop, as a single fallback in any of the three cases would have left
  // the data home behind.
  EXPECT_FALSE(fs::exists(places.dataHome));

  // Given to a writable build tree too, the program folder is left alone.
  fs::remove(InstalledTemplatePath(places.programFolder));
  // With the template removed, the program folder would be chosen by itself, as in the build tree
  // test, so this shows that the given folder comes before it.
  places.given = root / "site-d";
  EXPECT_EQ(PrepareRunDirectory(places).path, root / "site-d");
  EXPECT_FALSE(fs::exists(places.programFolder / "script"));
}

TEST_F(RunDirectoryTest, AFolderThatCannotBeMadeIsStillUsedAndNamedWithTheReason) {
  install();
  write(root / "plain-file", "x");
  // The first case fails below the given folder. The second gives none, so the choice falls on the
  // data home, which is a plain file here. Both times a plain file stands where a parent folder is
  // needed, hence the not_a_directory reason checked below.
  const struct {
    fs::path given;
    fs::path dataHome;
    fs::path expected;
  } cases[] = {
      {root / "plain-file" / "run", places.dataHome, root / "plain-file" / "run"},
      {"", root / "plain-file", root / "plain-file" / "telvaro"},
  };
  for (const auto &c : cases) {
    places.given = c.given;
    places.dataHome = c.dataHome;
    const RunDirectory chosen = PrepareRunDirectory(places);
    EXPECT_EQ(chosen.path, c.expected);
    // The problem text comes in code page 936 and is converted first, so that the path and the
    // system's message can be searched for in it.
    const std::string problem = Cp936ToUtf8(chosen.problem);
    EXPECT_NE(problem.find(c.expected.string()), std::string::npos) << problem;
    // The wording is taken from the standard library instead of being spelled out, so the test
    // does not depend on one platform's text.
    EXPECT_NE(problem.find(std::make_error_code(std::errc::not_a_directory).message()),
              std::string::npos)
        << problem;
    EXPECT_EQ(std::count(problem.begin(), problem.end(), '\n'), 0) << "one line";
  }
}

// The folder's bytes as the system passed them, so a name in code page 936 (no UTF-8) is still
// the folder it names.
TEST(RunDirectoryArgument, TakesTheLastValueByteForByte) {
  // Declared before the table because a case keeps a pointer into this string, which has to live
  // until the loop is done.
  const std::string gbk = Utf8ToCp936("站点");
  // The option is accepted with one or two dashes, and with its value after "=" or as the next
  // argument. The last one given wins. A missing value, a longer option name, or an option after
  // "--" gives an empty folder.
  const struct {
    std::vector<const char *> argv;
    std::string folder;
  } cases[] = {
      {{"telvaro"}, ""},
      {{"telvaro", "--run-directory", "/srv/a"}, "/srv/a"},
      {{"telvaro", "--run-directory=/srv/b"}, "/srv/b"},
      {{"telvaro-cli", "-run-directory", "/srv/c", "poll"}, "/srv/c"},
      {{"telvaro", "--run-directory", "/srv/a", "--run-directory=/srv/d"}, "/srv/d"},
      {{"telvaro", "--run-directory", gbk.c_str()}, gbk},
      {{"telvaro", "--run-directory"}, ""},
      {{"telvaro-cli", "send", "--", "--run-directory", "/srv/e"}, ""},
      {{"telvaro", "--run-directory-x", "/srv/f"}, ""},
  };
  // The vectors carry no closing null pointer, so the argument count is the only bound the parser
  // has.
  for (const auto &c : cases)
    EXPECT_EQ(RunDirectoryArgument(static_cast<int>(c.argv.size()), c.argv.data()).string(),
              c.folder)
        << c.argv.back();
}

} // namespace
} // namespace telvaro
