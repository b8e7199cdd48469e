// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the JSON reader with each combination of its two options, writes
// whatever it read in every layout, and checks that compact output with escaping reads back and
// holds no blank outside a string.
#include "json/json_document.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char *what, std::string_view text) {
  std::fprintf(stderr, "%s\n%.*s\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

// Scanned in UTF-16, where no unit of a Chinese character can pass for a quote or a backslash.
bool hasBlankOutsideStrings(std::u16string_view text) {
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (inString && unit == u'\\')
      ++i;
    else if (unit == u'"')
      inString = !inString;
    else if (!inString && (unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r'))
      return true;
  }
  return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  for (int options = 0; options < 4; ++options) {
    const bool decodeEscapes = (options & 1) != 0;
    const bool skipOutsideText = (options & 2) != 0;
    telvaro::JsonDocument document;
    int32_t error = 1;
    int32_t position = -1;
    const bool ok = document.Parse(text, decodeEscapes, skipOutsideText, &error, &position);
    if (ok != (error == 0) || error > 0 || error < -7 || position < 0 || (ok && position != 0) ||
        static_cast<size_t>(position) > size + 1)
      fail("inconsistent parse result", text);
    for (const bool pretty : {false, true})
      for (const bool escape : {false, true})
        (void)document.ToText("", pretty, escape);
    if (!ok) {
      // A failed read leaves nothing behind.
      if (document.Count("") != 0)
        fail("failed parse left members", text);
      continue;
    }
    const std::string compact = document.ToText();
    // A top-level scalar keeps the whole text as its form; inside a container no token can hold
    // a blank, so none reaches the compact layout.
    const int32_t rootType = document.TypeOf("");
    if ((rootType == 5 || rootType == 6) && hasBlankOutsideStrings(document.ToTextW(u"")))
      fail("compact text holds a blank outside a string", text);
    telvaro::JsonDocument again;
    int32_t againError = 0;
    int32_t againPosition = 0;
    if (!again.Parse(compact, false, false, &againError, &againPosition)) {
      std::fprintf(stderr, "written text does not read back: %d at %d\n", againError,
                   againPosition);
      fail(compact.c_str(), text);
    }
    // Reading the output once more must settle: a second round writes the same text.
    const std::string second = again.ToText();
    telvaro::JsonDocument third;
    if (!third.Parse(second) || third.ToText() != second)
      fail("written text does not settle", text);
  }
  return 0;
}
