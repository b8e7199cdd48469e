// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripts/script_form.h"

#include "frame/codepage.h"
#include "frame/numbers.h"
#include "scripts/script_store.h"

namespace telvaro {

namespace {

// Converts a script between its stored texts and the editor's form, applies the rules that show or
// enable fields, and checks a form before it is saved. The shown flags carry the link between the
// two: a stored absent marker clears a flag on reading, and a cleared flag writes the marker back.
// The rules change the form in place, while the check only reads it.
constexpr int kSwitch = 1;
constexpr int kFloatAbcd = 6;
constexpr int kFloatCdab = 7;

const std::string &absent() { return Cp936<"假">(); }

std::string indexText(int index) { return std::to_string(index); }

} // namespace

// Decimals are hidden for numeric types too, so applyValueTypeRule has to run afterwards to show
// them for a float. An unchosen type (-1) counts as numeric here.
void applyDataTypeRule(ScriptForm &form) {
  const bool numeric = form.dataType != kSwitch;
  form.valueTypeShown = numeric;
  form.upstreamShown = numeric;
  form.downstreamShown = numeric;
  form.decimalsShown = false;
}

void applyValueTypeRule(ScriptForm &form) {
  form.decimalsShown = form.valueType == kFloatAbcd || form.valueType == kFloatCdab;
}

void applyRegisterRule(ScriptForm &form) {
  // front() on an empty text is undefined, so an empty register yields a character that matches
  // neither area. "40001" gives '4' and leaves access open; "30001" gives '3' and resets it to 0.
  const char area = form.registerText.empty() ? '\0' : form.registerText.front();
  form.accessEnabled = area == '0' || area == '4';
  if (!form.accessEnabled)
    form.access = 0;
}

ScriptForm formFromRecord(const ScriptRecord &record) {
  ScriptForm form;
  form.name = record.name;
  // An index, not the station number: a stored "0" is station 1, as the poller adds 1 before it
  // builds the request.
  form.station = ReadInteger(record.station);
  form.dataType = ReadInteger(record.dataType);
  form.registerText = record.registerText;
  applyRegisterRule(form);
  form.valueTypeShown = record.valueType != absent();
  form.valueType = form.valueTypeShown ? ReadInteger(record.valueType) : -1;
  form.decimalsShown = record.decimals != absent();
  form.decimals = form.decimalsShown ? ReadInteger(record.decimals) : -1;
  // Read after the register rule, so the stored access replaces the 0 which that rule may have
  // set.
  form.access = ReadInteger(record.access);
  form.upstreamShown = record.upstreamFormula != absent();
  form.upstreamFormula = form.upstreamShown ? record.upstreamFormula : std::string();
  form.downstreamShown = record.downstreamFormula != absent();
  form.downstreamFormula = form.downstreamShown ? record.downstreamFormula : std::string();
  return form;
}

ScriptRecord recordFromForm(const ScriptForm &form, const std::filesystem::path &path) {
  ScriptRecord record;
  record.name = form.name;
  record.path = path;
  record.station = indexText(form.station);
  record.dataType = indexText(form.dataType);
  record.registerText = form.registerText;
  record.valueType = form.valueTypeShown ? indexText(form.valueType) : absent();
  record.decimals = form.decimalsShown ? indexText(form.decimals) : absent();
  record.access = indexText(form.access);
  record.upstreamFormula = form.upstreamShown ? form.upstreamFormula : absent();
  record.downstreamFormula = form.downstreamShown ? form.downstreamFormula : absent();
  return record;
}

std::optional<FormMessage> checkScriptForm(const ScriptForm &form, bool newScript,
                                           const ScriptStore &store) {
  const std::string &error = Cp936<"错误提示">();
  // This comes first because the digit test below calls front(), which needs a name that is not
  // empty.
  if (form.name.empty() || form.dataType < 0 || form.registerText.empty() || form.station < 0)
    return FormMessage{Cp936<"请输入参数！">(), error};
  if (form.name.front() >= '0' && form.name.front() <= '9')
    return FormMessage{Cp936<"脚本名称首位不可为数字！">(), error};
  if (!newScript)
    return std::nullopt;
  // Checked before anything reaches the disk, so a name can never lead out of the folder.
  if (!IsValidScriptName(form.name))
    return FormMessage{Cp936<"脚本名称含有非法字符！">(), error};
  if (store.find(form.name))
    return FormMessage{Cp936<"脚本名称已存在！">(), error};
  return std::nullopt;
}

} // namespace telvaro
