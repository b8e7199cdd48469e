// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scripts/script_record.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace telvaro {

// The folder "script" of the run directory, which holds one JSON file per script. Paths are the
// file system's own; a script's name, a system text (code page 936), becomes part of one only in
// pathFor and find.
class ScriptStore {
public:
  explicit ScriptStore(const std::filesystem::path &runDirectory);

  const std::filesystem::path &folder() const { return folder_; }
  // Where a new script of that name is stored: the name as a file name, then ".json".
  std::filesystem::path pathFor(std::string_view name) const;
  // The file that holds the script of that name, whatever the case of its extension ("泵1.JSON");
  // none when the folder has no such file.
  std::optional<std::filesystem::path> find(std::string_view name) const;

  // The paths of the folder's "*.json" files (the extension in any case), in the order the file
  // system gives them; calls `afterEachFile` after each one found. A missing folder gives none.
  std::vector<std::filesystem::path> list(const std::function<void()> &afterEachFile = {}) const;

  // The script in that file. A file that cannot be read or parsed gives empty fields; a member
  // holding a number gives the number's text.
  ScriptRecord read(const std::filesystem::path &path) const;

  enum class WriteResult { Written, InvalidName, Failed };
  // Stores the record as compact JSON in the file at record.path, replacing it whole. A path that
  // is not a "*.json" file of this folder with a valid name is refused and nothing is written.
  WriteResult write(const ScriptRecord &record) const;

  // Deletes the file; false when it could not be deleted.
  bool remove(const std::filesystem::path &path) const;

private:
  std::filesystem::path folder_;
};

// A script file's name without its extension in UTF-8, for text outside the system (the command
// line's rows): the file system's bytes when they are UTF-8, else read as code page 936.
std::string ScriptFileNameUtf8(const std::filesystem::path &file);

// Whether `name` (a system text) can name a script file on Linux and on Windows: not empty, not
// "." or "..", no / \ : * ? " < > | or control character, not ending in a dot or a blank.
bool IsValidScriptName(std::string_view name);

// The rows of the script list, as the list needs them refreshed.
class ScriptRows {
public:
  virtual ~ScriptRows() = default;
  virtual void clearRows() = 0;
  virtual void appendRow(const std::string &name, const std::filesystem::path &path) = 0;
};

// Rebuilds the list: one row per script file, named after the file without its extension.
void refreshScriptList(const ScriptStore &store, ScriptRows &rows,
                       const std::function<void()> &afterEachFile = {});

} // namespace telvaro
