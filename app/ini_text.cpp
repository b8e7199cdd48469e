// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ini_text.h"

#include <optional>

namespace telvaro {

namespace {

// One line of the file: its text without the line break, and where it starts and ends (with the
// break) in the file.
struct Line {
  std::string_view text;
  size_t begin = 0;
  size_t end = 0;
};

std::vector<Line> splitLines(std::string_view text) {
  std::vector<Line> lines;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t newline = text.find('\n', begin);
    const size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
    size_t contentEnd = newline == std::string_view::npos ? text.size() : newline;
    // Only LF ends a line; a CR belongs to the break only right before it. A lone CR at the very
    // end stays part of the last line, so an entry added after it starts a line of its own.
    if (newline != std::string_view::npos && contentEnd > begin && text[contentEnd - 1] == '\r')
      --contentEnd;
    lines.push_back({text.substr(begin, contentEnd - begin), begin, end});
    begin = end;
  }
  return lines;
}

std::string_view trimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos)
    return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// ASCII letters compare without case; every other byte (among them those of Chinese names) as is.
bool sameName(std::string_view a, std::string_view b) {
  a = trimBlanks(a);
  b = trimBlanks(b);
  if (a.size() != b.size())
    return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    // The two bytes of a double-byte character compare as they are: a trail byte in 'A'..'Z' is
    // no letter.
    if (static_cast<unsigned char>(a[i]) >= 0x81 && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1])
        return false;
      ++i;
      continue;
    }
    if (lower(a[i]) != lower(b[i]))
      return false;
  }
  return true;
}

// The section name of a "[name]" line.
std::optional<std::string_view> sectionName(std::string_view line) {
  const std::string_view trimmed = trimBlanks(line);
  if (trimmed.size() < 2 || trimmed.front() != '[')
    return std::nullopt;
  const size_t close = trimmed.find(']');
  if (close == std::string_view::npos)
    return std::nullopt;
  return trimmed.substr(1, close - 1);
}

struct Entry {
  std::string_view key;
  std::string_view value;
};

std::optional<Entry> entryOf(std::string_view line) {
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos || trimBlanks(line).starts_with(';'))
    return std::nullopt;
  return Entry{trimBlanks(line.substr(0, equals)), line.substr(equals + 1)};
}

// Calls `visit(line index, entry)` for every entry of the section, in order.
template <typename Visit>
void forEachEntry(const std::vector<Line> &lines, std::string_view section, Visit visit) {
  bool inSection = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (const auto name = sectionName(lines[i].text)) {
      inSection = sameName(*name, section);
      continue;
    }
    if (!inSection)
      continue;
    if (const auto entry = entryOf(lines[i].text))
      visit(i, *entry);
  }
}

std::string withoutLineBreaks(std::string_view value) {
  std::string out(value);
  for (char &c : out)
    if (c == '\r' || c == '\n')
      c = ' ';
  return out;
}

// The line break the file already uses, so that an added line matches its neighbours.
std::string_view lineBreakOf(std::string_view text) {
  const size_t newline = text.find('\n');
  if (newline != std::string_view::npos && (newline == 0 || text[newline - 1] != '\r'))
    return "\n";
  return "\r\n";
}

// The break that ends an unfinished last line. After a lone CR it is CR LF, so that the CR stays
// part of the line's text rather than becoming half of the break.
std::string_view breakAfter(std::string_view text, std::string_view lineBreak) {
  return !text.empty() && text.back() == '\r' ? "\r\n" : lineBreak;
}

} // namespace

std::string IniValue(std::string_view text, std::string_view section, std::string_view key) {
  std::string_view found;
  bool seen = false;
  forEachEntry(splitLines(text), section, [&](size_t, const Entry &entry) {
    if (!seen && sameName(entry.key, key)) {
      found = entry.value;
      seen = true;
    }
  });
  return std::string(found.substr(0, kMaxIniValueBytes));
}

std::vector<std::pair<std::string, std::string>> IniEntries(std::string_view text,
                                                            std::string_view section) {
  std::vector<std::pair<std::string, std::string>> entries;
  forEachEntry(splitLines(text), section, [&](size_t, const Entry &entry) {
    entries.emplace_back(entry.key, entry.value.substr(0, kMaxIniValueBytes));
  });
  return entries;
}

std::string IniWithValue(std::string_view text, std::string_view section, std::string_view key,
                         std::string_view value) {
  const std::vector<Line> lines = splitLines(text);
  const std::string_view lineBreak = lineBreakOf(text);
  const std::string newLine = std::string(key) + "=" + withoutLineBreaks(value);

  std::optional<size_t> keyLine;
  std::optional<size_t> lastLineOfSection;
  bool inSection = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (const auto name = sectionName(lines[i].text)) {
      inSection = sameName(*name, section);
      if (inSection)
        lastLineOfSection = i;
      continue;
    }
    if (!inSection)
      continue;
    if (const auto entry = entryOf(lines[i].text)) {
      lastLineOfSection = i;
      if (!keyLine && sameName(entry->key, key))
        keyLine = i;
    }
  }

  std::string out;
  if (keyLine) {
    const Line &line = lines[*keyLine];
    out.append(text.substr(0, line.begin));
    out.append(newLine);
    out.append(text.substr(line.begin + line.text.size()));
    return out;
  }
  if (lastLineOfSection) {
    const Line &line = lines[*lastLineOfSection];
    out.append(text.substr(0, line.end));
    if (line.end == line.begin + line.text.size()) // the section's last line has no break yet
      out.append(breakAfter(out, lineBreak));
    out.append(newLine).append(lineBreak);
    out.append(text.substr(line.end));
    return out;
  }
  out.assign(text);
  if (!out.empty() && out.back() != '\n')
    out.append(breakAfter(out, lineBreak));
  if (!out.empty())
    out.append(lineBreak);
  out.append("[").append(section).append("]").append(lineBreak);
  out.append(newLine).append(lineBreak);
  return out;
}

} // namespace telvaro
