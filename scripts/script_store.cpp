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

bool hasJsonExtension(const std::filesystem::path &file) {
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".json";
}

// The file name without its extension: the text after the last separator, less the part from
// the last dot on.
std::string nameOf(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

} // namespace

bool IsValidScriptName(std::string_view name) {
  if (name.empty() || name == "." || name == "..")
    return false;
  // Characters, not bytes: the trail byte of a Chinese character may equal '\\' or '|'.
  const std::vector<std::string> chars = SplitChars(name);
  for (const std::string &c : chars) {
    if (c.size() != 1)
      continue;
    const auto byte = static_cast<unsigned char>(c[0]);
    if (byte < 0x20 || byte == 0x7F ||
        std::string_view("/\\:*?\"<>|").find(c[0]) != std::string_view::npos)
      return false;
  }
  const std::string &last = chars.back();
  return last != "." && last != " ";
}

ScriptStore::ScriptStore(std::string runDirectory)
    : folder_(std::move(runDirectory) + "/script/") {}

std::string ScriptStore::pathFor(std::string_view name) const {
  return folder_ + std::string(name) + ".json";
}

std::vector<std::string> ScriptStore::list(const std::function<void()> &afterEachFile) const {
  std::vector<std::string> paths;
  std::error_code error;
  std::filesystem::directory_iterator entries(PathFromText(folder_), error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    if (!entries->is_regular_file(error) || !hasJsonExtension(entries->path()))
      continue;
    paths.push_back(folder_ + TextFromPath(entries->path().filename()));
    if (afterEachFile)
      afterEachFile();
  }
  return paths;
}

ScriptRecord ScriptStore::read(std::string_view path) const {
  ScriptRecord record;
  record.path = path;
  record.name = nameOf(path);
  JsonDocument document;
  document.New();
  document.Parse(ReadWholeFile(PathFromText(path)).value_or(""));
  const auto keys = fileKeys();
  const auto fields = fieldsOf(record);
  for (size_t i = 0; i < keys.size(); ++i)
    *fields[i] = document.GetText(keyPath(keys[i]));
  return record;
}

ScriptStore::WriteResult ScriptStore::write(const ScriptRecord &record) const {
  if (!IsValidScriptName(record.name))
    return WriteResult::InvalidName;
  ScriptRecord copy = record;
  JsonDocument document;
  document.New();
  const auto keys = fileKeys();
  const auto fields = fieldsOf(copy);
  for (size_t i = 0; i < keys.size(); ++i)
    document.SetText(keyPath(keys[i]), *fields[i]);
  const std::string text = document.ToText({}, false, true);
  document.Clear();
  return ReplaceFile(PathFromText(pathFor(record.name)), text) ? WriteResult::Written
                                                               : WriteResult::Failed;
}

bool ScriptStore::remove(std::string_view path) const {
  std::error_code error;
  return std::filesystem::remove(PathFromText(path), error) && !error;
}

void refreshScriptList(const ScriptStore &store, ScriptRows &rows,
                       const std::function<void()> &afterEachFile) {
  rows.clearRows();
  for (const std::string &path : store.list(afterEachFile))
    rows.appendRow(nameOf(path), path);
}

} // namespace telvaro
