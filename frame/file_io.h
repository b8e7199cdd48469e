// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace telvaro {

// The whole file as bytes; nothing when it cannot be opened or read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path &path);

// Replaces the file's content: the bytes go to a new file beside it, which is flushed to disk and
// then renamed over the old one, so a crash or a full disk leaves either the old or the new file,
// never a part of one. False when anything failed; the old file is then untouched.
bool ReplaceFile(const std::filesystem::path &path, std::string_view bytes);

} // namespace telvaro
