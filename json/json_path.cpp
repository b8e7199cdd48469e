// SPDX-License-Identifier: GPL-3.0-or-later
#include "json/json_path.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace telvaro::json {

namespace {

// Path strings are cut into steps by one shared walker, which hands each step to a callback.
// Lookup and creation differ only in that callback: both move a captured node pointer down the
// tree, and returning false ends the walk. The result is that pointer, still owned by the tree, so
// no reference is added for the caller.
struct Step {
  bool isIndex = false;
  std::u16string name;
  int64_t index = 0;
};

bool isEscapable(char16_t unit) {
  return unit == '.' || unit == '[' || unit == ']' || unit == '\\';
}

// "-12" reads as -12, "3x" as 3, "x" as 0; values beyond the 32-bit range are clamped, which is
// already past any element a tree can hold.
int64_t readIndex(std::u16string_view text) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative)
    ++i;
  int64_t value = 0;
  // Clamping on each digit, not once at the end, keeps the multiplication far from 64-bit overflow
  // however long the digit run is.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), std::numeric_limits<int32_t>::max());
  return negative ? -value : value;
}

// Calls `visit(step)` for each step in order; stops early when it returns false.
template <typename Visit> bool forEachStep(std::u16string_view path, Visit visit) {
  // One step object serves the whole walk. For `a\.b[2].c` the visits are name "a.b", index 2,
  // name "c"; the point after the bracket finds an empty name and is dropped.
  Step step;
  auto flushName = [&]() {
    if (step.name.empty())
      return true;
    step.isIndex = false;
    const bool more = visit(step);
    step.name.clear();
    return more;
  };
  for (size_t i = 0; i < path.size();) {
    const char16_t unit = path[i];
    if (unit == '\\' && i + 1 < path.size() && isEscapable(path[i + 1])) {
      step.name += path[i + 1];
      i += 2;
      continue;
    }
    if (unit == '.' || unit == ']') {
      // A "]" outside brackets ends a name like a "."; an escaped one belongs to the name.
      if (!flushName())
        return false;
      ++i;
      continue;
    }
    if (unit == '[') {
      if (!flushName())
        return false;
      size_t close = path.find(u']', i + 1);
      // An unclosed bracket takes the rest of the path as its index, and the walk ends after it.
      if (close == std::u16string_view::npos)
        close = path.size();
      step.isIndex = true;
      step.index = readIndex(path.substr(i + 1, close - i - 1));
      if (!visit(step))
        return false;
      i = close + 1;
      continue;
    }
    step.name += unit;
    ++i;
  }
  return flushName();
}

} // namespace

JsonNode *LookupPath(JsonNode *root, std::u16string_view path) {
  JsonNode *node = root;
  if (!node)
    return nullptr;
  forEachStep(path, [&](const Step &step) {
    if (!step.isIndex) {
      node = node->type == NodeType::Object ? FindMember(node, step.name) : nullptr;
    } else {
      // The type test comes first because `items` shares its storage with the text of other nodes.
      const bool inRange = IsContainer(node->type) && step.index >= 0 &&
                           static_cast<uint64_t>(step.index) < node->items.size();
      node = inRange ? node->items[static_cast<size_t>(step.index)] : nullptr;
    }
    return node != nullptr;
  });
  return node;
}

JsonNode *CreatePath(JsonNode *root, std::u16string_view path) {
  JsonNode *node = root;
  if (!node)
    return nullptr;
  forEachStep(path, [&](const Step &step) {
    if (!step.isIndex) {
      if (node->type != NodeType::Object)
        ChangeType(node, NodeType::Object);
      JsonNode *member = FindMember(node, step.name);
      if (!member) {
        member = NewNode(NodeType::Null);
        // The object takes over the new node's only reference, so `member` needs no release here.
        SetMember(node, step.name, member);
      }
      node = member;
      return true;
    }
    // Earlier steps are not undone: "a[-1]" on an empty object leaves a null member "a".
    if (step.index < 0) {
      node = nullptr;
      return false;
    }
    const auto index = static_cast<size_t>(step.index);
    if (node->type == NodeType::Object && index < node->items.size()) {
      node = node->items[index];
      return true;
    }
    if (node->type != NodeType::Array)
      ChangeType(node, NodeType::Array);
    // With one element and index 3, three nulls are appended.
    while (node->items.size() <= index)
      AppendElement(node, NewNode(NodeType::Null));
    node = node->items[index];
    return true;
  });
  return node;
}

} // namespace telvaro::json
