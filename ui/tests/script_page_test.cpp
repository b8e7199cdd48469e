// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/codepage.h"
#include "frame/file_io.h"
#include "scripts/script_store.h"
#include "ui/script_window.h"
#include "ui/tests/window_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <fstream>

namespace telvaro {
namespace {

// Drives the script form through its controls and checks both the message it answers with and the
// bytes it leaves on disk. The store is rooted in the run directory of WindowTest, so what the
// form saves is read back through the same store. A test calls prepare before it touches the form,
// with no path for a new script or with a file's path for a change; it then fills fields found by
// object name, and save() clicks OK. The tests built on WindowTest itself work on the main
// window's script list instead.
class ScriptEditorTest : public WindowTest {
protected:
  // Declared before editor, which is built from *store: members are destroyed in reverse order, so
  // the form goes before the store it was given.
  std::unique_ptr<ScriptStore> store;
  std::unique_ptr<ScriptWindow> editor;
  // Counts calls of the refresh callback, over all forms a test opens: still 0 after refused
  // saves, 1 after the first successful one.
  int refreshes = 0;

  void SetUp() override {
    WindowTest::SetUp();
    store = std::make_unique<ScriptStore>(runDirectory.path().toStdString());
    editor = std::make_unique<ScriptWindow>(*store, [this] { ++refreshes; });
  }

  // Uses EXPECT because ASSERT cannot stand in a function that returns a value. A wrong name is
  // therefore logged and null is returned, which the caller then dereferences.
  template <typename T> T *field(const char *name) const {
    T *found = editor->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  // isVisibleTo asks whether the field would show if the form did, so the answer does not depend
  // on the form being on screen; isVisible would be false for every field of a form not shown.
  bool shown(const char *name) const { return field<QWidget>(name)->isVisibleTo(editor.get()); }

  // Clicks OK and returns the message it shows.
  QString save() {
    // The click does not return while the modal box is open, so answerMessage closes it from a
    // timer. When no box opens the text is empty and the caller's comparison fails.
    return answerMessage(
               [&] { QTest::mouseClick(field<QPushButton>("Button_ScriptOk"), Qt::LeftButton); })
        .text;
  }
  std::string fileUtf8(const char *name) const {
    return Cp936ToUtf8(ReadWholeFile(store->pathFor(Utf8ToCp936(name))).value_or("<none>"));
  }
  // Leaves value type and decimals unchosen, which is why files saved after it hold "-1" for both.
  void fillNumeric(const char *name) {
    field<QLineEdit>("EditBox_ScriptName")->setText(QString::fromUtf8(name));
    field<QComboBox>("ComboBox_ScriptStation")->setCurrentIndex(0);
    field<QComboBox>("ComboBox_ScriptDataType")->setCurrentIndex(0);
    // Typed keys add to the text already there, so call this once per form: a second call would
    // leave 4000140001.
    QTest::keyClicks(field<QLineEdit>("EditBox_ScriptRegister"), "40001");
  }
};

TEST_F(ScriptEditorTest, StartsEmptyWithEveryFieldShown) {
  editor->prepare(std::nullopt);
  EXPECT_EQ(editor->windowTitle(), "脚本设置");
  EXPECT_EQ(editor->size(), QSize(637, 376));
  EXPECT_EQ(field<QComboBox>("ComboBox_ScriptStation")->count(), 247);
  EXPECT_EQ(field<QComboBox>("ComboBox_ScriptStation")->currentIndex(), -1);
  EXPECT_EQ(field<QComboBox>("ComboBox_ScriptAccess")->currentText(), "只读");
  EXPECT_EQ(field<QComboBox>("ComboBox_ScriptDecimals")->itemText(4), "4(小数位数)");
  for (const char *name : {"ComboBox_ScriptValueType", "ComboBox_ScriptDecimals",
                           "EditBox_ScriptUpFormula", "EditBox_ScriptDownFormula"})
    EXPECT_TRUE(shown(name)) << name;
  EXPECT_TRUE(field<QPlainTextEdit>("TextEdit_HelpFormula")->isReadOnly());
  EXPECT_TRUE(
      field<QPlainTextEdit>("TextEdit_HelpFormula")->toPlainText().endsWith("余数：%s%10\n"));
}

TEST_F(ScriptEditorTest, RulesFollowTheOperatorsChoices) {
  editor->prepare(std::nullopt);
  auto *dataType = field<QComboBox>("ComboBox_ScriptDataType");
  auto *valueType = field<QComboBox>("ComboBox_ScriptValueType");
  // Choices through the keyboard, as the operator makes them.
  valueType->setFocus();
  valueType->setCurrentIndex(5);
  // Down moves from index 5 to 6. A key press also makes QComboBox emit activated, which
  // setCurrentIndex does not.
  QTest::keyClick(valueType, Qt::Key_Down); // float AB CD
  EXPECT_TRUE(shown("ComboBox_ScriptDecimals"));
  // From no choice (-1) Down reaches index 0. The value type is still the float at index 6, yet
  // the decimals hide until a value type is chosen again.
  QTest::keyClick(dataType, Qt::Key_Down); // numeric
  EXPECT_FALSE(shown("ComboBox_ScriptDecimals"));
  EXPECT_TRUE(shown("ComboBox_ScriptValueType"));
  QTest::keyClick(valueType, Qt::Key_Down); // float CD AB
  EXPECT_TRUE(shown("ComboBox_ScriptDecimals"));
  EXPECT_TRUE(shown("Label_ScriptDecimals"));
  // Home jumps to index 0, a type without decimals, so the field hides while the data type stays
  // numeric.
  QTest::keyClick(valueType, Qt::Key_Home); // 16-bit unsigned
  EXPECT_FALSE(shown("ComboBox_ScriptDecimals"));
  QTest::keyClick(dataType, Qt::Key_Down); // switch
  EXPECT_FALSE(shown("ComboBox_ScriptValueType"));
  EXPECT_FALSE(shown("EditBox_ScriptUpFormula"));
  EXPECT_FALSE(shown("Label_ScriptDownFormula"));

  auto *access = field<QComboBox>("ComboBox_ScriptAccess");
  access->setCurrentIndex(1);
  // The access was just set to index 1. A register starting with 3 takes it back to read-only and
  // locks the box.
  QTest::keyClicks(field<QLineEdit>("EditBox_ScriptRegister"), "3");
  EXPECT_FALSE(access->isEnabled());
  EXPECT_EQ(access->currentText(), "只读");
  field<QLineEdit>("EditBox_ScriptRegister")->setText("4");
  EXPECT_TRUE(access->isEnabled());
  // Unlocking does not bring the earlier choice back: the operator has to pick read-write again.
  EXPECT_EQ(access->currentText(), "只读");
}

TEST_F(ScriptEditorTest, ChecksInputBeforeSaving) {
  editor->prepare(std::nullopt);
  EXPECT_EQ(save(), "请输入参数！");
  fillNumeric("1号表");
  EXPECT_EQ(save(), "脚本名称首位不可为数字！");
  // The other fields are still valid from fillNumeric, so only the slash in the name can be
  // refused here.
  field<QLineEdit>("EditBox_ScriptName")->setText("a/b");
  EXPECT_EQ(save(), "脚本名称含有非法字符！");
  EXPECT_EQ(refreshes, 0);
  // A refused save must leave no trace, not even the folder.
  EXPECT_FALSE(QDir(runDirectory.path()).exists("script"));
}

TEST_F(ScriptEditorTest, SavesANewScriptAndRefusesItsNameTheSecondTime) {
  editor->prepare(std::nullopt);
  fillNumeric("表1");
  EXPECT_EQ(save(), "脚本操作完成！");
  EXPECT_EQ(refreshes, 1);
  // Shown but not chosen: "-1"; decimals hidden by the numeric rule only when chosen, so the
  // untouched form keeps every field shown.
  EXPECT_EQ(fileUtf8("表1"), R"({"站号":"0","数据类型":"0","寄存器":"40001","数值类型":"-1",)"
                             R"("小数位数":"-1","读写":"0","上行公式":"","下发公式":""})");

  ScriptWindow again(*store, [this] { ++refreshes; });
  again.prepare(std::nullopt);
  // From here field() and save() have no form to work on, so the rest goes through again directly.
  editor.reset();
  again.findChild<QLineEdit *>("EditBox_ScriptName")->setText(QStringLiteral("表1"));
  again.findChild<QComboBox *>("ComboBox_ScriptStation")->setCurrentIndex(2);
  again.findChild<QComboBox *>("ComboBox_ScriptDataType")->setCurrentIndex(0);
  // A register other than the stored 40001, so that an overwrite would show in the last check.
  again.findChild<QLineEdit *>("EditBox_ScriptRegister")->setText("40002");
  const auto message = answerMessage([&] {
    QTest::mouseClick(again.findChild<QPushButton *>("Button_ScriptOk"), Qt::LeftButton);
  });
  EXPECT_EQ(message.text, "脚本名称已存在！");
  EXPECT_NE(fileUtf8("表1").find("40001"), std::string::npos);
}

TEST_F(ScriptEditorTest, ChangeModeShowsTheStoredFieldsAndOverwrites) {
  ScriptRecord coil;
  coil.name = "coil";
  coil.station = "4";
  coil.dataType = "1";
  coil.registerText = "00007";
  // A value outside ASCII has to be given in code page 936, the encoding fileUtf8 expects in the
  // file.
  coil.valueType = coil.decimals = coil.upstreamFormula = coil.downstreamFormula =
      Utf8ToCp936("假");
  coil.access = "1";
  coil.path = store->pathFor(coil.name);
  std::filesystem::create_directories(store->folder());
  ASSERT_EQ(store->write(coil), ScriptStore::WriteResult::Written);

  editor->prepare(store->pathFor("coil"));
  EXPECT_TRUE(field<QLineEdit>("EditBox_ScriptName")->isReadOnly());
  // The file holds the index, not the station shown: index 4 is the entry "5".
  EXPECT_EQ(field<QComboBox>("ComboBox_ScriptStation")->currentText(), "5");
  EXPECT_EQ(field<QComboBox>("ComboBox_ScriptDataType")->currentText(), "开关型");
  EXPECT_EQ(field<QComboBox>("ComboBox_ScriptAccess")->currentText(), "读写");
  EXPECT_FALSE(shown("ComboBox_ScriptValueType"));
  EXPECT_FALSE(shown("EditBox_ScriptUpFormula"));

  field<QLineEdit>("EditBox_ScriptRegister")->setText("00008");
  EXPECT_EQ(save(), "脚本操作完成！");
  // Only the register differs. The four fields hidden for a switch come out as 假 again, not as
  // "-1" or empty text.
  EXPECT_EQ(fileUtf8("coil"), R"({"站号":"4","数据类型":"1","寄存器":"00008","数值类型":"假",)"
                              R"("小数位数":"假","读写":"1","上行公式":"假","下发公式":"假"})");
}

// The device a script names is its ninth member, written only when there is one, so that a
// script for the line's own target stays as it was.
TEST_F(ScriptEditorTest, TheDeviceFieldIsStoredOnlyWhenFilled) {
  editor->prepare(std::nullopt);
  fillNumeric("表2");
  // The blanks at both ends must not reach the file.
  QTest::keyClicks(field<QLineEdit>("EditBox_Device"), " 86012345678 ");
  EXPECT_EQ(save(), "脚本操作完成！");
  EXPECT_EQ(fileUtf8("表2"), R"({"站号":"0","数据类型":"0","寄存器":"40001","数值类型":"-1",)"
                             R"("小数位数":"-1","读写":"0","上行公式":"","下发公式":"",)"
                             R"("设备":"86012345678"})");

  editor = std::make_unique<ScriptWindow>(*store, [this] { ++refreshes; });
  editor->prepare(store->pathFor(Utf8ToCp936("表2")));
  EXPECT_EQ(field<QLineEdit>("EditBox_Device")->text(), "86012345678");
  // An emptied device drops the member altogether, leaving the same eight members as a script that
  // never had one.
  field<QLineEdit>("EditBox_Device")->clear();
  EXPECT_EQ(save(), "脚本操作完成！");
  EXPECT_EQ(fileUtf8("表2"), R"({"站号":"0","数据类型":"0","寄存器":"40001","数值类型":"-1",)"
                             R"("小数位数":"-1","读写":"0","上行公式":"","下发公式":""})");
}

// A file named with an upper-case extension is the script of that name: a change goes back into
// that file, and a new script cannot take the name.
TEST_F(ScriptEditorTest, AnUpperCaseExtensionNamesTheSameScript) {
  // The file name is used as written, without Utf8ToCp936; only the contents are in code page 936.
  const std::filesystem::path upper = store->folder() / "泵1.JSON";
  std::filesystem::create_directories(store->folder());
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before prepare reads it.
  std::ofstream(upper, std::ios::binary)
      << Utf8ToCp936(R"({"站号":"0","数据类型":"0","寄存器":"40001","数值类型":"0",)"
                     R"("小数位数":"假","读写":"0","上行公式":"","下发公式":""})");
  editor->prepare(upper);
  EXPECT_EQ(field<QLineEdit>("EditBox_ScriptName")->text(), "泵1");
  field<QLineEdit>("EditBox_ScriptRegister")->setText("40002");
  EXPECT_EQ(save(), "脚本操作完成！");
  EXPECT_EQ(Cp936ToUtf8(ReadWholeFile(upper).value_or("<none>")),
            R"({"站号":"0","数据类型":"0","寄存器":"40002","数值类型":"0",)"
            R"("小数位数":"假","读写":"0","上行公式":"","下发公式":""})");
  // On a case-sensitive file system, a save to 泵1.json beside the old file would make this 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(store->folder()),
                          std::filesystem::directory_iterator()),
            1);

  editor = std::make_unique<ScriptWindow>(*store, [this] { ++refreshes; });
  editor->prepare(std::nullopt);
  fillNumeric("泵1");
  EXPECT_EQ(save(), "脚本名称已存在！");
}

TEST_F(WindowTest, DeletingNeedsASelectedScript) {
  QDir(runDirectory.path()).mkdir("script");
  QFile file(QDir(runDirectory.path()).filePath(QStringLiteral("script/温度.json")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  // Opened again because the window from SetUp was built before the script existed. Controls are
  // looked up after this call, since it destroys the old window.
  openWindow();
  auto *list = control<QTreeWidget>("ListView_Scripts");
  ASSERT_EQ(list->topLevelItemCount(), 1);
  EXPECT_EQ(list->topLevelItem(0)->text(0), "温度");
  EXPECT_TRUE(list->isColumnHidden(2));

  auto *remove = control<QPushButton>("Button_DeleteScript");
  EXPECT_EQ(answerMessage([&] { QTest::mouseClick(remove, Qt::LeftButton); }).text,
            "请选择要操作的脚本");
  EXPECT_EQ(answerMessage([&] {
              QTest::mouseClick(control<QPushButton>("Button_EditScript"), Qt::LeftButton);
            }).text,
            "请选择要操作的脚本");
  // Neither refused button may touch the file.
  EXPECT_TRUE(file.exists());

  list->topLevelItem(0)->setSelected(true);
  EXPECT_EQ(answerMessage([&] { QTest::mouseClick(remove, Qt::LeftButton); }).text,
            "删除脚本成功！");
  EXPECT_FALSE(file.exists());
  EXPECT_EQ(list->topLevelItemCount(), 0);
}

// Script files named in code page 936 (a folder unpacked from an archive made on a Chinese Windows
// system): each row opens, changes and deletes its own file, also when two names are equal in
// length and would read alike as text.
TEST_F(WindowTest, ScriptFilesNamedInCodePage936KeepTheirOwnRows) {
  const std::filesystem::path folder = runPath() / "script";
  std::filesystem::create_directories(folder);
  const std::filesystem::path pump = folder / (Utf8ToCp936("泵1") + ".json");
  const std::filesystem::path flow = folder / (Utf8ToCp936("流1") + ".json");
  std::ofstream(pump, std::ios::binary) << Utf8ToCp936(
      R"({"站号":"0","数据类型":"0","寄存器":"40007","数值类型":"0","小数位数":"假","读写":"0"})");
  // An object without any member still gets a row.
  std::ofstream(flow, std::ios::binary) << "{}";
  openWindow();
  auto *list = control<QTreeWidget>("ListView_Scripts");
  ASSERT_EQ(list->topLevelItemCount(), 2);
  // Gives null for no match and also for several, so two names that read alike fail the checks
  // below.
  auto rowNamed = [&](const QString &name) {
    const auto found = list->findItems(name, Qt::MatchExactly, 0);
    return found.size() == 1 ? found.front() : nullptr;
  };
  ASSERT_NE(rowNamed("泵1"), nullptr);
  ASSERT_NE(rowNamed("流1"), nullptr);

  rowNamed("泵1")->setSelected(true);
  QString registerShown;
  QTimer editor;
  // The form is modal and the click on the edit button returns only once it closes, so this timer
  // has to be running beforehand. It looks every 5 ms until the form is up, reads the register and
  // cancels.
  QObject::connect(&editor, &QTimer::timeout, [&] {
    auto *form = qobject_cast<ScriptWindow *>(QApplication::activeModalWidget());
    if (!form)
      return;
    editor.stop();
    registerShown = form->findChild<QLineEdit *>("EditBox_ScriptRegister")->text();
    form->reject();
  });
  editor.start(5);
  QTest::mouseClick(control<QPushButton>("Button_EditScript"), Qt::LeftButton);
  // Stays empty, and so fails, if the form never opened.
  EXPECT_EQ(registerShown, "40007");
  // Opening and cancelling must not leave a second copy under a converted name.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            2);

  // Deselected first, so that the deletion concerns the other row alone.
  rowNamed("泵1")->setSelected(false);
  rowNamed("流1")->setSelected(true);
  EXPECT_EQ(answerMessage([&] {
              QTest::mouseClick(control<QPushButton>("Button_DeleteScript"), Qt::LeftButton);
            }).text,
            "删除脚本成功！");
  EXPECT_FALSE(std::filesystem::exists(flow));
  EXPECT_TRUE(std::filesystem::exists(pump));
  ASSERT_EQ(list->topLevelItemCount(), 1);
  EXPECT_EQ(list->topLevelItem(0)->text(0), "泵1");
}

} // namespace
} // namespace telvaro
