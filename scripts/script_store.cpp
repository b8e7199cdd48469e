// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripts/script_store.h"

#include "frame/codepage.h"
#include "frame/file_io.h"
#include "frame/hex_text.h"
#include "json/json_document.h"

#include <algorithm>
#include <array>
#include <system_error>

namespace telvaro {

namespace {

// The file keys in the order they are written.
std::array<std::string, 8> fileKeys() {
  return {Cp936<"站号">(),     Cp936<"数据类型">(), Cp936<"寄存器">(),   Cp936<"数值类型">(),
          Cp936<"小数位数">(), Cp936<"读写">(),     Cp936<"上行公式">(), Cp936<"下发公式">()};
}

std::array<std::string *, 8> fieldsOf(ScriptRecord &record) {
  return {&record.station,  &record.dataType, &record.registerText,    &record.valueType,
          &record.decimals, &record.access,   &record.upstreamFormula, &record.downstreamFormula};
}

// Keys name members directly: a key holding a path character must not be read as a path.
std::string keyPath(std::string_view key) {
  std::string path;
  for (const std::string &c : SplitChars(key)) {
    if (c == "." || c == "[" || c == "]" || c == "\\")
      path += '\\';
    path += c;
  }
  return path;
}

constexpr std::string_view kExtension = ".json";

// The dialling device a script asks; written only when there is one, so that every other script
// keeps its eight members.
const std::string &deviceKey() { return Cp936<"设备">(); }

bool hasJsonExtension(const std::filesystem::path &file) {
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == kExtension;
}

// The file name without its extension: less the part from the last dot on. The file system's
// own bytes.
std::string stemOf(const std::filesystem::path &file) {
  const std::string name = file.filename().string();
  return name.substr(0, name.rfind('.'));
}

// The script's name (a system text) from its file name. A name that is not UTF-8 came from a
// folder made on a Chinese Windows system, whose file names are code page 936 already.
std::string scriptNameOf(const std::filesystem::path &file) {
  const std::string stem = stemOf(file);
  return IsUtf8(stem) ? Utf8ToCp936(stem) : stem;
}

// The naming rule on a file name's own bytes. In UTF-8 no byte of a character beyond ASCII can
// pass for one of the forbidden ASCII characters.
bool isPortableFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..")
    return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F ||
        std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos)
      return false;
  }
  return name.back() != '.' && name.back() != ' ';
}

} // namespace

std::string ScriptFileNameUtf8(const std::filesystem::path &file) {
  const std::string stem = stemOf(file);
  return IsUtf8(stem) ? stem : Cp936ToUtf8(stem);
}

bool IsValidScriptName(std::string_view name) { return isPortableFileName(Cp936ToUtf8(name)); }

ScriptStore::ScriptStore(const std::filesystem::path &runDirectory)
    : folder_(runDirectory / "script") {}

std::filesystem::path ScriptStore::pathFor(std::string_view name) const {
  return folder_ / (Cp936ToUtf8(name) + std::string(kExtension));
}

std::optional<std::filesystem::path> ScriptStore::find(std::string_view name) const {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder_, error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::filesystem::path &file = entries->path();
    if (hasJsonExtension(file) && scriptNameOf(file) == name)
      return file;
  }
  return std::nullopt;
}

std::vector<std::filesystem::path>
ScriptStore::list(const std::function<void()> &afterEachFile) const {
  std::vector<std::filesystem::path> paths;
  std::error_code error;
  std::filesystem::directory_iterator entries(folder_, error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    if (!entries->is_regular_file(error) || !hasJsonExtension(entries->path()))
      continue;
    paths.push_back(entries->path());
    if (afterEachFile)
      afterEachFile();
  }
  return paths;
}

ScriptRecord ScriptStore::read(const std::filesystem::path &path) const {
  ScriptRecord record;
  record.path = path;
  record.name = scriptNameOf(path);
  JsonDocument document;
  document.New();
  document.Parse(ReadWholeFile(path).value_or(""));
  const auto keys = fileKeys();
  const auto fields = fieldsOf(record);
  for (size_t i = 0; i < keys.size(); ++i)
    *fields[i] = document.GetText(keyPath(keys[i]));
  record.device = document.GetText(keyPath(deviceKey()));
  return record;
}

ScriptStore::WriteResult ScriptStore::write(const ScriptRecord &record) const {
  // The file itself is checked, not the record's name: a script opened for a change keeps the
  // file it came from, whose name the code page may not hold.
  const std::filesystem::path &file = record.path;
  if (file.parent_path() != folder_ || !hasJsonExtension(file) ||
      !isPortableFileName(ScriptFileNameUtf8(file)))
    return WriteResult::InvalidName;
  ScriptRecord copy = record;
  JsonDocument document;
  document.New();
  const auto keys = fileKeys();
  const auto fields = fieldsOf(copy);
  for (size_t i = 0; i < keys.size(); ++i)
    document.SetText(keyPath(keys[i]), *fields[i]);
  if (!copy.device.empty())
    document.SetText(keyPath(deviceKey()), copy.device);
  const std::string text = document.ToText({}, false, true);
  document.Clear();
  return ReplaceFile(file, text) ? WriteResult::Written : WriteResult::Failed;
}

bool ScriptStore::remove(const std::filesystem::path &path) const {
  std::error_code error;
  return std::filesystem::remove(path, error) && !error;
}

void refreshScriptList(const ScriptStore &store, ScriptRows &rows,
                       const std::function<void()> &afterEachFile) {
  rows.clearRows();
  for (const std::filesystem::path &path : store.list(afterEachFile))
    rows.appendRow(scriptNameOf(path), path);
}

} // namespace telvaro
