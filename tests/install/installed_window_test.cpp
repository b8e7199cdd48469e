// SPDX-License-Identifier: GPL-3.0-or-later
// The main window of an installed program at its first start, built as the program builds it:
// the run directory chosen from the installed tree, then the window on it. Run by install_test.sh
// with TELVARO_INSTALLED_PREFIX naming the tree and HOME a fresh folder.
#include "app/run_directory.h"
#include "ui/main_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <cstdlib>

namespace telvaro {
namespace {

TEST(InstalledWindowTest, AFirstStartShowsTheWindowsInitialValues) {
  const char *prefix = std::getenv("TELVARO_INSTALLED_PREFIX");
  const char *home = std::getenv("HOME");
  ASSERT_NE(prefix, nullptr);
  ASSERT_NE(home, nullptr);
  const RunDirectory runDirectory = PrepareRunDirectory(
      {std::filesystem::path(prefix) / "bin", {}, {}, std::filesystem::path(home)});
  ASSERT_EQ(runDirectory.path, std::filesystem::path(home) / ".local/share/telvaro");
  ASSERT_EQ(runDirectory.problem, "");

  MainWindow window(runDirectory.path);
  window.show();
  EXPECT_EQ(window.windowTitle(), "Telvaro");
  for (const char *name : {"CheckBox_ShowData", "CheckBox_ShowTime", "CheckBox_ShowType",
                           "CheckBox_ShowLength", "CheckBox_ShowSent", "CheckBox_HexDisplay"}) {
    auto *box = window.findChild<QCheckBox *>(name);
    ASSERT_NE(box, nullptr) << name;
    EXPECT_TRUE(box->isChecked()) << name;
  }
  const struct {
    const char *name;
    const char *text;
  } boxes[] = {
      {"EditBox_Timeout", "100"},           {"EditBox_RepeatInterval", "1000"},
      {"EditBox_RemoteIp", "192.168.1.90"}, {"EditBox_RemotePort", "3855"},
      {"EditBox_ListenPort", "3855"},
  };
  for (const auto &box : boxes) {
    auto *edit = window.findChild<QLineEdit *>(box.name);
    ASSERT_NE(edit, nullptr) << box.name;
    EXPECT_EQ(edit->text().toStdString(), box.text) << box.name;
  }
}

} // namespace
} // namespace telvaro
