// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

namespace telvaro {

// What decides where the program keeps setup.ini and its scripts.
struct RunDirectoryPlaces {
  // The folder of the program file.
  std::filesystem::path programFolder;
  // The folder given on the command line; empty when none was.
  std::filesystem::path given;
  // $XDG_DATA_HOME and $HOME as the environment has them; empty when unset.
  std::filesystem::path dataHome;
  std::filesystem::path home;
};

struct RunDirectory {
  std::filesystem::path path;
  // Which folder could not be made or written and why, as a line for the traffic log (code page
  // 936); empty when all went well.
  std::string problem;
};

// The settings template an installed program finds beside its tree (share/telvaro/setup.ini);
// its presence is what marks the program folder as an installed one.
std::filesystem::path InstalledTemplatePath(const std::filesystem::path &programFolder);

// The per-user data folder: $XDG_DATA_HOME/telvaro, or ~/.local/share/telvaro when that is unset
// or not absolute.
std::filesystem::path UserDataFolder(const RunDirectoryPlaces &places);

// Chooses the run directory and makes it ready. A folder given on the command line wins. Else the
// program folder is used when it is writable and not an installed tree (a build tree, a portable
// copy); an installed program, or one in a folder it cannot write, uses the per-user data folder.
// A folder other than the program's own is made when missing, gets a copy of the settings
// template when it holds no setup.ini (never over an existing one) and gets an empty script
// folder. A failure on the way does not stop the start: the folder is still used, and the first
// failure is reported in `problem`.
RunDirectory PrepareRunDirectory(const RunDirectoryPlaces &places);

// The run directory of this program, for the window and the command line alike: the rule above
// applied to the running program's folder, the environment and the folder given (empty when none
// was). Only what needs setup.ini or the scripts calls it, since it may make the per-user folder.
RunDirectory PrepareProgramRunDirectory(const std::filesystem::path &given);

// The value of the last "--run-directory DIR" or "--run-directory=DIR" (with one dash too) of the
// command line, byte for byte as the system passed it: a folder's name need not be text in the
// locale's encoding. Empty when there is none.
std::filesystem::path RunDirectoryArgument(int argc, const char *const *argv);

} // namespace telvaro
