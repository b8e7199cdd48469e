// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "json/json_node.h"

#include <string>

namespace telvaro::json {

// Writes the node and everything below it as JSON text in UTF-16. Compact: no blank outside
// strings. Pretty: every object member on a line of its own (CR LF), indented by TABs, one per
// level; arrays stay on one line. Numbers are written from their text forms exactly as stored;
// with `escape` the characters of the escape table are written with a backslash, all others
// (Chinese text, other control characters) as they are. `capacity` is the first size of the
// output buffer in bytes.
std::u16string WriteJson(const JsonNode *node, bool pretty, bool escape, size_t capacity);
// The same converted to code page 936 as it is written, with the same result as converting the
// UTF-16 text afterwards.
std::string WriteJsonCp936(const JsonNode *node, bool pretty, bool escape, size_t capacity);

} // namespace telvaro::json
