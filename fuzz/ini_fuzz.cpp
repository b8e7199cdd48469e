// SPDX-License-Identifier: GPL-3.0-or-later
// Reads and writes arbitrary setup.ini text. The input is the file text, then the section, key and
// value to write, separated by NUL bytes; a missing section or key is taken from the text itself
// (its first section, the entry picked by the value's length), so that writes hit existing lines.
// A value field starting with a byte from 0x80 on is repeated past the longest value a read
// returns.
//
// Checks: a read never returns a line break or more than kMaxIniValueBytes; IniValue agrees with
// the first matching entry of IniEntries; after a write of a plain section and key, a read gives
// the value (line breaks as blanks, cut), the section's other entries and every other section read
// as before, and at most one line of the old text is gone.
#include "app/ini_text.h"
#include "fuzz/fuzz_checks.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

using fuzzcheck::check;

std::string_view trimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos)
    return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Names as the file format defines them: blanks around them do not count, ASCII letters compare
// without case. The trail byte of a double-byte character is no letter, whatever its code.
bool sameName(std::string_view a, std::string_view b) {
  a = trimBlanks(a);
  b = trimBlanks(b);
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x >= 0x81 && i + 1 < a.size()) {
      if (x != y || a[i + 1] != b[i + 1])
        return false;
      ++i;
      continue;
    }
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    if (lower(x) != lower(y))
      return false;
  }
  return true;
}

// A section name that a "[name]" line can carry and a key that an entry line can carry: no line
// break, no closing bracket or '=' inside, and a key line that cannot read as a comment or a
// section.
bool isPlainSection(std::string_view name) {
  return name.find_first_of("]\r\n") == std::string_view::npos;
}

bool isPlainKey(std::string_view key) {
  const std::string_view trimmed = trimBlanks(key);
  return key.find_first_of("=\r\n") == std::string_view::npos && !trimmed.starts_with(';') &&
         !trimmed.starts_with('[');
}

// The names of the "[name]" lines of the text, as far as they can be told without the reader.
std::vector<std::string> sectionNames(std::string_view text) {
  std::vector<std::string> names;
  size_t begin = 0;
  while (begin < text.size() && names.size() < 8) {
    const size_t newline = text.find('\n', begin);
    const std::string_view line = trimBlanks(
        text.substr(begin, newline == std::string_view::npos ? text.npos : newline - begin));
    const size_t close = line.find(']');
    if (line.starts_with('[') && close != std::string_view::npos)
      names.emplace_back(line.substr(1, close - 1));
    if (newline == std::string_view::npos)
      break;
    begin = newline + 1;
  }
  return names;
}

void checkReads(std::string_view text, std::string_view section, std::string_view key) {
  const Entries entries = telvaro::IniEntries(text, section);
  for (const auto &[k, v] : entries) {
    check(v.size() <= telvaro::kMaxIniValueBytes, "value longer than the limit");
    check(k.find('\n') == std::string::npos && v.find('\n') == std::string::npos,
          "entry holds a line break");
    check(trimBlanks(k) == k, "key keeps blanks around it");
  }
  const std::string value = telvaro::IniValue(text, section, key);
  const auto first = std::find_if(entries.begin(), entries.end(),
                                  [&](const auto &entry) { return sameName(entry.first, key); });
  check(value == (first == entries.end() ? std::string() : first->second),
        "IniValue differs from the first matching entry");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzcheck::begin(data, size);
  std::vector<std::string_view> fields;
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  for (size_t begin = 0;;) {
    const size_t nul = input.find('\0', begin);
    fields.push_back(input.substr(begin, nul == std::string_view::npos ? input.npos : nul - begin));
    if (nul == std::string_view::npos || fields.size() == 4)
      break;
    begin = nul + 1;
  }
  const std::string_view text = fields[0];
  const std::vector<std::string> names = sectionNames(text);

  std::string value(fields.size() > 3 ? fields[3] : std::string_view("v"));
  if (!value.empty() && static_cast<unsigned char>(value[0]) >= 0x80) {
    const std::string piece = value.substr(1);
    const size_t times = piece.empty() ? 0 : telvaro::kMaxIniValueBytes / piece.size() + 2;
    value.clear();
    for (size_t i = 0; i < times; ++i)
      value += piece;
  }
  const std::string section(fields.size() > 1 ? fields[1]
                            : names.empty()   ? std::string_view("A")
                                              : std::string_view(names.front()));
  std::string key(fields.size() > 2 ? fields[2] : std::string_view("k"));
  if (fields.size() <= 2) {
    const Entries entries = telvaro::IniEntries(text, section);
    if (!entries.empty())
      key = entries[value.size() % entries.size()].first;
  }

  checkReads(text, section, key);
  const std::string written = telvaro::IniWithValue(text, section, key, value);
  checkReads(written, section, key);
  if (!isPlainSection(section) || !isPlainKey(key))
    return 0;

  std::string expected = value.substr(0, telvaro::kMaxIniValueBytes);
  std::replace_if(
      expected.begin(), expected.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  check(telvaro::IniValue(written, section, key) == expected, "written value does not read back");

  // The section reads as before, with the key's first entry changed or a new one at its end.
  Entries entries = telvaro::IniEntries(text, section);
  const auto first = std::find_if(entries.begin(), entries.end(),
                                  [&](const auto &entry) { return sameName(entry.first, key); });
  if (first == entries.end())
    entries.emplace_back(trimBlanks(key), expected);
  else
    *first = {std::string(trimBlanks(key)), expected};
  check(telvaro::IniEntries(written, section) == entries, "other entries of the section changed");

  for (const std::string &other : names)
    if (!sameName(other, section))
      check(telvaro::IniEntries(written, other) == telvaro::IniEntries(text, other),
            "another section changed");

  // Outside the common beginning and end, what the write removed lies within a single line.
  const size_t shorter = std::min(text.size(), written.size());
  size_t prefix = 0;
  while (prefix < shorter && text[prefix] == written[prefix])
    ++prefix;
  size_t suffix = 0;
  while (suffix < shorter - prefix &&
         text[text.size() - 1 - suffix] == written[written.size() - 1 - suffix])
    ++suffix;
  const std::string_view removed = text.substr(prefix, text.size() - suffix - prefix);
  check(removed.find('\n') == std::string_view::npos, "the write removed a line break");
  return 0;
}
