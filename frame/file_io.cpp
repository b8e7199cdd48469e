// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace telvaro {

// Moves whole files between disk and memory as unchanged bytes. Replacing a file fills a temporary
// one, syncs and closes it, and renames it only after all three succeed; on a failure along the
// way the temporary is removed.
std::optional<std::string> ReadWholeFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad())
    return std::nullopt;
  return bytes;
}

namespace {

bool writeAll(int fd, std::string_view bytes) {
  // write may take only part of the bytes, so the loop goes on with the rest; a call interrupted
  // before writing anything is repeated.
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

} // namespace

bool ReplaceFile(const std::filesystem::path &path, std::string_view bytes) {
  // Staying in the target's directory keeps the rename within one file system, where it is a
  // single step.
  std::string temporary = path.string() + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0)
    return false;
  // mkstemp creates the file readable by its owner only; give it the usual rights.
  ::fchmod(fd, 0644);
  const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

} // namespace telvaro
