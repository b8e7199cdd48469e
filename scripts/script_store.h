#pragma once

#include "scripts/script_record.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace telvaro {

// The folder "script" of the run directory, which holds one JSON file per script. Paths are
// system texts (code page 936).
class ScriptStore {
public:
  explicit ScriptStore(std::string runDirectory);

  // The folder, with a trailing "/".
  const std::string &folder() const { return folder_; }
  // Where the script of that name is stored.
  std::string pathFor(std::string_view name) const;

  // The paths of the folder's "*.json" files, in the order the file system gives them; calls
  // `afterEachFile` after each one found. A missing folder gives none.
  std::vector<std::string> list(const std::function<void()> &afterEachFile = {}) const;

  // The script in that file. A file that cannot be read or parsed gives empty fields; a member
  // holding a number gives the number's text.
  ScriptRecord read(std::string_view path) const;

  enum class WriteResult { Written, InvalidName, Failed };
  // Stores the record as compact JSON at pathFor(record.name), replacing the file whole. A name
  // that is not a valid file name, or would leave the folder, is refused and nothing is written.
  WriteResult write(const ScriptRecord &record) const;

  // Deletes the file; false when it could not be deleted.
  bool remove(std::string_view path) const;

private:
  std::string folder_;
};

// Whether `name` can name a script file on Linux and on Windows: not empty, not "." or "..", no
// / \ : * ? " < > | or control character, not ending in a dot or a blank.
bool IsValidScriptName(std::string_view name);

// The rows of the script list, as the list needs them refreshed.
class ScriptRows {
public:
  virtual ~ScriptRows() = default;
  virtual void clearRows() = 0;
  virtual void appendRow(const std::string &name, const std::string &path) = 0;
};

// Rebuilds the list: one row per script file, named after the file without its extension.
void refreshScriptList(const ScriptStore &store, ScriptRows &rows,
                       const std::function<void()> &afterEachFile = {});

} // namespace telvaro
