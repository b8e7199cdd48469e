// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/codepage.h"
#include "scripts/script_form.h"
#include "scripts/script_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace telvaro {
namespace {

// Checks the logic behind the script form without a window. The rule functions change a plain
// ScriptForm, recordFromForm and formFromRecord carry it to a record and back, and checkScriptForm
// tests the entries against a store on disk. Form texts are in code page 936, so the helper
// converts the UTF-8 literals, and messages are turned back before they are compared.
std::string gbk(const char *utf8) { return Utf8ToCp936(utf8); }

TEST(ScriptFormRules, ShowAndHideFieldsAsTheChoicesRequire) {
  ScriptForm form;
  form.valueType = 6;
  applyValueTypeRule(form);
  EXPECT_TRUE(form.decimalsShown);
  form.dataType = 0; // numeric chosen after the float type: decimals hide again
  applyDataTypeRule(form);
  EXPECT_FALSE(form.decimalsShown);
  EXPECT_TRUE(form.valueTypeShown && form.upstreamShown && form.downstreamShown);
  // The value type is still 6, so its rule shows the decimals again. The outcome depends on which
  // rule ran last.
  applyValueTypeRule(form);
  EXPECT_TRUE(form.decimalsShown);
  form.valueType = 4;
  applyValueTypeRule(form);
  EXPECT_FALSE(form.decimalsShown);

  form.dataType = 1;
  applyDataTypeRule(form);
  EXPECT_FALSE(form.valueTypeShown || form.decimalsShown || form.upstreamShown ||
               form.downstreamShown);
}

TEST(ScriptFormRules, OnlyCoilsAndHoldingRegistersMayBeWritten) {
  ScriptForm form;
  // Set to 1 beforehand so that the reset to 0 for register "30001" can be seen.
  form.access = 1;
  form.registerText = "30001";
  applyRegisterRule(form);
  EXPECT_FALSE(form.accessEnabled);
  EXPECT_EQ(form.access, 0);
  form.registerText = "40001";
  applyRegisterRule(form);
  EXPECT_TRUE(form.accessEnabled);
  EXPECT_EQ(form.access, 0); // enabling keeps the selection
  // With 1 chosen again, the coil "00001" must leave it alone, where the register above forced it
  // to 0.
  form.access = 1;
  form.registerText = "00001";
  applyRegisterRule(form);
  EXPECT_EQ(form.access, 1);
  form.registerText = "";
  applyRegisterRule(form);
  EXPECT_FALSE(form.accessEnabled);
}

TEST(ScriptFormRecord, RoundTripsThroughTheAbsentMarkers) {
  // Used for building paths alone; nothing is read from or written to this folder.
  ScriptStore store("/run");
  ScriptForm form;
  form.name = gbk("表1");
  form.station = 0;
  form.dataType = 0;
  form.registerText = "40001";
  form.valueType = -1; // shown but not chosen
  // Sets which fields are shown before the record is made. A hidden field is stored as "假", while
  // a shown one keeps its content even when that is -1 or empty, as the value type and the
  // downstream formula show below.
  applyDataTypeRule(form);
  form.upstreamFormula = "%s/10";
  // The name becomes part of the file name in the file system's own encoding.
  EXPECT_EQ(store.pathFor(form.name), std::filesystem::path("/run/script/表1.json"));
  const ScriptRecord record = recordFromForm(form, store.pathFor(form.name));
  EXPECT_EQ(record.path, std::filesystem::path("/run/script/表1.json"));
  EXPECT_EQ(record.valueType, "-1");
  EXPECT_EQ(record.decimals, gbk("假"));
  EXPECT_EQ(record.downstreamFormula, "");

  const ScriptForm reopened = formFromRecord(record);
  EXPECT_FALSE(reopened.decimalsShown);
  EXPECT_TRUE(reopened.valueTypeShown);
  EXPECT_EQ(reopened.upstreamFormula, "%s/10");
  // A second conversion must give an equal record, so the markers have to restore which fields
  // were hidden and not just their texts.
  EXPECT_EQ(recordFromForm(reopened, record.path), record);
}

TEST(ScriptFormRecord, AnUnreadableFileOpensWithFirstItemsAndReadOnlyAccess) {
  // Apart from the path, this is what ScriptStore::read returns for a file it cannot parse: a name
  // and empty fields.
  ScriptRecord empty;
  empty.name = "x";
  const ScriptForm form = formFromRecord(empty);
  EXPECT_EQ(form.station, 0);
  EXPECT_EQ(form.dataType, 0);
  EXPECT_EQ(form.valueType, 0);
  EXPECT_EQ(form.decimals, 0);
  EXPECT_FALSE(form.accessEnabled);
  EXPECT_EQ(form.access, 0);
  EXPECT_TRUE(form.upstreamShown);
}

TEST(CheckScriptForm, StopsAtTheFirstProblem) {
  const auto directory =
      std::filesystem::temp_directory_path() / ("telvaro-form-" + std::to_string(::getpid()));
  // The store looks in the subfolder "script" of the directory it is given, so the two existing
  // scripts go there.
  std::filesystem::create_directories(directory / "script");
  std::ofstream(directory / "script" / "taken.json") << "{}";
  std::ofstream(directory / "script" / "泵1.JSON") << "{}";
  ScriptStore store(directory);

  // The base for every case below: it passes as it stands, so a message can come only from the one
  // field a case changes.
  ScriptForm valid;
  valid.name = gbk("表1");
  valid.station = 0;
  valid.dataType = 0;
  valid.registerText = "40001";
  EXPECT_FALSE(checkScriptForm(valid, true, store));

  const struct {
    // A plain function pointer is enough since the lambdas capture nothing.
    void (*change)(ScriptForm &);
    bool newScript;
    const char *message; // UTF-8; empty for none
  } cases[] = {
      {[](ScriptForm &f) { f.name.clear(); }, true, "请输入参数！"},
      {[](ScriptForm &f) { f.dataType = -1; }, true, "请输入参数！"},
      {[](ScriptForm &f) { f.registerText.clear(); }, true, "请输入参数！"},
      {[](ScriptForm &f) { f.station = -1; }, true, "请输入参数！"},
      {[](ScriptForm &f) { f.name = gbk("1号表"); }, true, "脚本名称首位不可为数字！"},
      {[](ScriptForm &f) { f.name = "../x"; }, true, "脚本名称含有非法字符！"},
      {[](ScriptForm &f) { f.name = "a/b"; }, true, "脚本名称含有非法字符！"},
      {[](ScriptForm &f) { f.name = "taken"; }, true, "脚本名称已存在！"},
      {[](ScriptForm &f) { f.name = gbk("泵1"); }, true, "脚本名称已存在！"}, // as "泵1.JSON"
      {[](ScriptForm &f) { f.name = "TAKEN"; }, true, ""}, // only the extension's case is free
      {[](ScriptForm &f) { f.name = "taken"; }, false, ""},
      // A change keeps the file it opened: its name, whatever the code page made of it, forms
      // no path.
      {[](ScriptForm &f) { f.name = "bj?rn"; }, false, ""},
  };
  for (const auto &c : cases) {
    // A fresh copy for each case keeps one change from reaching the next.
    ScriptForm form = valid;
    c.change(form);
    const auto message = checkScriptForm(form, c.newScript, store);
    // No message counts as the empty text, which lets one table hold both the refused and the
    // accepted forms.
    EXPECT_EQ(message ? Cp936ToUtf8(message->text) : "", c.message) << c.message;
    if (message) {
      EXPECT_EQ(Cp936ToUtf8(message->caption), "错误提示");
    }
  }
  std::filesystem::remove_all(directory);
}

} // namespace
} // namespace telvaro
