// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scripts/script_record.h"

#include <filesystem>
#include <optional>
#include <string>

namespace telvaro {

class ScriptStore;

// What the script editor shows: the selected list indexes (-1 for none), the texts, and which
// fields are shown. The window mirrors it; the rules and the checks work on it alone.
struct ScriptForm {
  std::string name;
  int station = -1; // index into "1".."247"
  int dataType = -1;
  std::string registerText;
  int valueType = -1;
  int decimals = -1;
  int access = 0; // "只读"
  std::string upstreamFormula;
  std::string downstreamFormula;

  bool valueTypeShown = true;
  bool decimalsShown = true;
  bool upstreamShown = true;
  bool downstreamShown = true;
  bool accessEnabled = true;
};

inline constexpr int kScriptStationCount = 247;

// A data type was chosen: a switch hides the value type, decimals and both formulas; a numeric
// script shows the value type and formulas and hides the decimals until a float type is chosen.
void applyDataTypeRule(ScriptForm &form);
// A value type was chosen: decimals are shown for the two float types only.
void applyValueTypeRule(ScriptForm &form);
// The register text changed: coils and holding registers ("0", "4") may be written; any other
// register makes the script read-only.
void applyRegisterRule(ScriptForm &form);

// The form of an existing script, as the editor opens it for a change. Shown fields follow the
// stored absent markers alone.
ScriptForm formFromRecord(const ScriptRecord &record);

// The record to store in the file at `path` (a new script's pathFor, or the file a change
// opened): hidden fields get the absent marker "假".
ScriptRecord recordFromForm(const ScriptForm &form, const std::filesystem::path &path);

// The message that stops a save, with its caption (code page 936), or nothing when the form may
// be saved. A new script's name must also make a valid file name that no script file holds yet;
// a changed script keeps the file it came from.
struct FormMessage {
  std::string text;
  std::string caption;
};
std::optional<FormMessage> checkScriptForm(const ScriptForm &form, bool newScript,
                                           const ScriptStore &store);

} // namespace telvaro
