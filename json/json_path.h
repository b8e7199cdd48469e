// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "json/json_node.h"

#include <string_view>

namespace telvaro::json {

// Resolution of the path language: name steps separated by "." (empty ones dropped), index steps
// in brackets ("[3]", read as an optional minus sign and digits), a backslash before ".", "[",
// "]" or a backslash making that character part of a name. An empty path names `root` itself.

// For reading: stops at the first step that does not match and yields null. An index step
// selects an array's element or an object's member at that position in member order.
JsonNode *LookupPath(JsonNode *root, std::u16string_view path);

// For writing: never stops at a missing step. A name step turns a node that is not an object
// into an empty object and adds a missing key as a null member; an index step selects an object's
// member at that position when there is one, and otherwise turns the node into an array (unless
// it is one) padded with nulls up to the index. Only a negative index, or no root, yields null.
JsonNode *CreatePath(JsonNode *root, std::u16string_view path);

} // namespace telvaro::json
