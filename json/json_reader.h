// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "json/json_node.h"

#include <cstdint>
#include <string_view>

namespace telvaro::json {

// Result codes of the reader.
inline constexpr int32_t kParseOk = 0;
inline constexpr int32_t kParseEmpty = -2;     // empty text or no node: nothing changed
inline constexpr int32_t kParseNoMemory = -3;  // a node or the stack could not be allocated
inline constexpr int32_t kParseStructure = -4; // misplaced bracket, missing or empty key, ...
inline constexpr int32_t kParseUnclosed = -5;  // the text ended inside a container
inline constexpr int32_t kParseBadValue = -6;  // not a value, or text after the last container
inline constexpr int32_t kParseOpenQuote = -7; // the text ended inside a quoted string

struct ParseOutcome {
  int32_t code = kParseOk;
  int32_t position = 0; // 0 on success; where the offending token or key starts otherwise
};

// Reads JSON text into `root`, replacing its content; the node itself is kept, so a view's node
// is filled in its place in the tree. A failed read leaves the root empty (of its previous type),
// never half filled. `text` ends at its first zero unit. One left-to-right scan with an explicit
// stack of open containers: nesting is bounded by memory only.
ParseOutcome ReadJson(JsonNode *root, std::u16string_view text, bool decodeEscapes,
                      bool skipOutsideText);
// The same for code page 936 text, converted straight into the storage of the new nodes.
ParseOutcome ReadJsonCp936(JsonNode *root, std::string_view text, bool decodeEscapes,
                           bool skipOutsideText);

} // namespace telvaro::json
