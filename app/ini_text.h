// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace telvaro {

// The initialisation-file form of setup.ini, on its text (code page 936 bytes). Section names and
// keys are compared without case for ASCII letters and without the blanks around them; values are
// taken verbatim, from just after the first '=' to the end of the line.

// The longest value a read returns, in bytes; the rest of a longer value is cut off.
inline constexpr size_t kMaxIniValueBytes = 10239;

// The value of `key` in `section`; the empty text when the section or key is missing.
std::string IniValue(std::string_view text, std::string_view section, std::string_view key);

// Every key and value of `section`, in file order.
std::vector<std::pair<std::string, std::string>> IniEntries(std::string_view text,
                                                            std::string_view section);

// The text with `key` of `section` set to `value`: the key's line is replaced in place, a new key
// is added after the last entry of its section, a new section at the end. Every other line stays
// as it was, byte for byte. Line breaks inside the value become blanks, so that a value can never
// add lines of its own to the file.
std::string IniWithValue(std::string_view text, std::string_view section, std::string_view key,
                         std::string_view value);

} // namespace telvaro
