// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run_directory.h"

#include "frame/codepage.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace telvaro {

namespace {

namespace fs = std::filesystem;

// Whether this process may create files in the folder; the error the system gave when not.
std::error_code writeError(const fs::path &folder) {
  if (::access(folder.c_str(), W_OK | X_OK) == 0)
    return {};
  return {errno, std::generic_category()};
}

std::string problemLine(const fs::path &folder, const char *what, const std::error_code &error) {
  return Utf8ToCp936("运行目录 " + folder.string() + " " + what + "：" + error.message());
}

// Makes a folder other than the program's own ready to be the run directory.
std::string prepare(const fs::path &folder, const fs::path &settingsTemplate) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error)
    return problemLine(folder, "无法创建", error);
  if (!fs::is_directory(folder, error))
    return problemLine(folder, "无法创建", std::make_error_code(std::errc::not_a_directory));
  if ((error = writeError(folder)))
    return problemLine(folder, "不可写", error);

  const fs::path settings = folder / "setup.ini";
  if (!fs::exists(settings, error) && fs::is_regular_file(settingsTemplate, error)) {
    fs::copy_file(settingsTemplate, settings, fs::copy_options::skip_existing, error);
    if (error)
      return problemLine(folder, "写入 setup.ini 失败", error);
    // An installed template may be read-only; the user's copy is theirs to change.
    fs::permissions(settings, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add,
                    error);
  }
  fs::create_directories(folder / "script", error);
  if (error)
    return problemLine(folder / "script", "无法创建", error);
  return {};
}

} // namespace

fs::path InstalledTemplatePath(const fs::path &programFolder) {
  return programFolder / TELVARO_DATA_FROM_BIN / "setup.ini";
}

fs::path UserDataFolder(const RunDirectoryPlaces &places) {
  if (places.dataHome.is_absolute())
    return places.dataHome / "telvaro";
  return places.home / ".local" / "share" / "telvaro";
}

RunDirectory PrepareRunDirectory(const RunDirectoryPlaces &places) {
  std::error_code error;
  const fs::path installedTemplate = InstalledTemplatePath(places.programFolder);
  const bool installed = fs::is_regular_file(installedTemplate, error);
  // A build tree has its template beside the program; an installed tree under share/.
  const fs::path settingsTemplate =
      installed ? installedTemplate : places.programFolder / "setup.ini";

  if (!places.given.empty()) {
    fs::path folder = fs::absolute(places.given, error).lexically_normal();
    // Files are named by appending "/setup.ini" and the like: no trailing separator.
    if (!folder.has_filename() && folder.has_parent_path() && folder != folder.root_path())
      folder = folder.parent_path();
    return {folder, prepare(folder, settingsTemplate)};
  }
  if (!installed && !writeError(places.programFolder))
    return {places.programFolder, {}};
  const fs::path folder = UserDataFolder(places);
  return {folder, prepare(folder, settingsTemplate)};
}

RunDirectory PrepareProgramRunDirectory(const fs::path &given) {
  auto environment = [](const char *name) {
    const char *value = std::getenv(name);
    return value ? fs::path(value) : fs::path();
  };
  // The kernel's link keeps the folder's own bytes, where Qt's path would be decoded by the locale.
  std::error_code error;
  fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error)
    program = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
  return PrepareRunDirectory({.programFolder = program.parent_path(),
                              .given = given,
                              .dataHome = environment("XDG_DATA_HOME"),
                              .home = environment("HOME")});
}

fs::path RunDirectoryArgument(int argc, const char *const *argv) {
  constexpr std::string_view kName = "run-directory";
  fs::path value;
  for (int i = 1; i < argc; ++i) {
    std::string_view word = argv[i];
    if (word == "--")
      break;
    if (word.starts_with("--"))
      word.remove_prefix(2);
    else if (word.starts_with("-"))
      word.remove_prefix(1);
    else
      continue;
    if (!word.starts_with(kName))
      continue;
    word.remove_prefix(kName.size());
    if (word.starts_with("="))
      value = std::string(word.substr(1));
    else if (word.empty() && i + 1 < argc)
      value = argv[++i];
  }
  return value;
}

} // namespace telvaro
