// SPDX-License-Identifier: GPL-3.0-or-later
#include "json/json_document.h"

#include "frame/numbers.h"
#include "json/json_node.h"
#include "json/json_path.h"
#include "json/json_reader.h"
#include "json/json_text.h"
#include "json/json_writer.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

namespace telvaro {

using json::JsonNode;
using json::NodeType;

namespace {

// Every operation runs through this: the only failure the tree code can meet is running out of
// memory, and it must come back as the operation's failure value instead of an exception.
template <typename Result, typename Body> Result guarded(Result failure, Body body) {
  // Only the return value is replaced here. Whatever a body had already changed in the tree before
  // it threw stays changed. Exceptions that do not derive from std::exception pass through, which
  // is why SortW has its own catch around the caller's comparer.
  try {
    return body();
  } catch (const std::exception &) {
    return failure;
  }
}

// The narrow form returns a string of its own, the wide form only a view into the caller's text.
// The narrow methods pass this temporary straight into the call of their W twin, so it lives until
// that call returns. The result must not be kept as a view beyond that.
std::u16string in(std::string_view text) { return json::Cp936ToWide(json::UpToZero(text)); }
std::u16string_view in(std::u16string_view text) { return json::UpToZero(text); }
std::string out(std::u16string_view text) { return json::WideToCp936(text); }

bool isContainer(const JsonNode *node) {
  return node->type == NodeType::Array || node->type == NodeType::Object;
}

// The test matters for callers such as SetMemberW and AppendW: a node that already has the wanted
// type is not passed to ChangeType, so its present children stay.
void makeType(JsonNode *node, NodeType type) {
  if (node->type != type)
    json::ChangeType(node, type);
}

// NaN has to be handled first. It compares false with both bounds below and would otherwise reach
// the cast, which is undefined for a value that int64_t cannot hold.
int64_t realToInt64(double value) {
  if (std::isnan(value))
    return 0;
  // Both bounds are plus and minus 2 to the 63rd, which a double holds exactly. The largest
  // int64_t is not such a number and would round up to the upper bound, so that bound itself must
  // already saturate: 9223372036854775808.0 gives 9223372036854775807. Values in between lose
  // their fraction toward zero, -2.9 giving -2.
  if (value <= -9223372036854775808.0)
    return std::numeric_limits<int64_t>::min();
  if (value >= 9223372036854775808.0)
    return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(value);
}

int32_t realToInt32(double value) {
  // Going through the 64-bit conversion settles NaN and huge values first, so the clamp only sees
  // a valid integer. 3e9 becomes 3000000000 and then 2147483647; NaN becomes 0.
  const int64_t whole = realToInt64(value);
  return static_cast<int32_t>(std::clamp<int64_t>(whole, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Key order of SortKeys: code units, or code units with ASCII letters folded to upper case.
int compareKeys(std::u16string_view a, std::u16string_view b, bool ignoreCase) {
  const size_t size = std::min(a.size(), b.size());
  for (size_t i = 0; i < size; ++i) {
    char16_t x = a[i];
    char16_t y = b[i];
    // Only a to z are folded, by subtracting 32. Folding upward decides where the characters
    // between the two letter ranges go: '_' is 95, so it sorts before 'a' (97) as it stands, but
    // after it once 'a' is folded to 65.
    if (ignoreCase) {
      x = x >= 'a' && x <= 'z' ? static_cast<char16_t>(x - 32) : x;
      y = y >= 'a' && y <= 'z' ? static_cast<char16_t>(y - 32) : y;
    }
    if (x != y)
      return x < y ? -1 : 1;
  }
  // The common part is equal, so the shorter key comes first: "ab" before "abc". Keys that differ
  // only in ASCII case compare as 0 when case is ignored, and the stable sort in SortKeysW then
  // keeps their present order.
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Moves the members of `source` (a private object nobody else holds) into `target`, merging
// objects present on both sides member by member. A worklist keeps deep texts off the call stack.
void mergeObjects(JsonNode *target, JsonNode *source, bool addMissing) {
  std::vector<std::pair<JsonNode *, JsonNode *>> pending{{target, source}};
  while (!pending.empty()) {
    // The pair is copied out before the pop, because the loop below may push onto the same vector.
    auto [to, from] = pending.back();
    pending.pop_back();
    // Works on a copied list because Unlink takes members out of from->items, which would upset a
    // loop running over it.
    const std::vector<JsonNode *> members(from->items.begin(), from->items.end());
    for (JsonNode *member : members) {
      JsonNode *existing = json::FindMember(to, member->key, member->keyHash);
      // Both sides are objects, so the target's object stays where it is and only its members are
      // visited later. The source object itself is left behind and goes away when the caller
      // releases the source.
      if (existing && existing->type == NodeType::Object && member->type == NodeType::Object) {
        pending.emplace_back(existing, member);
        continue;
      }
      // The rule holds at every depth, as nested pairs come through here too. With addMissing
      // false, merging {"a":{"x":2,"y":3}} into {"a":{"x":1}} gives {"a":{"x":2}}; with it true,
      // "y" is added as well.
      if (!existing && !addMissing)
        continue;
      // The key is copied so that SetMember gets text that does not depend on the member's own
      // storage while the member changes parents.
      const std::u16string key(member->key.view());
      // Unlink gives up the old parent's reference. The one added here keeps the member alive in
      // between and is then handed over to SetMember, so no Release follows.
      json::AddRef(member);
      json::Unlink(member);
      json::SetMember(to, key, member);
    }
  }
}

// The node at the path for an operation that works inside one kind of container. A node that is
// there already must be of that kind, or the operation is refused with the tree untouched; a
// missing one is created, with the steps that lead to it, as an empty container of that kind.
JsonNode *containerAt(JsonNode *root, std::u16string_view path, NodeType type) {
  // Looking up before creating is what keeps a refusal free of side effects. SetMemberW, AppendW
  // and others use CreatePath with makeType instead, and so turn a node of another kind into the
  // container they need.
  if (JsonNode *existing = json::LookupPath(root, path))
    return existing->type == type ? existing : nullptr;
  JsonNode *created = json::CreatePath(root, path);
  if (created)
    makeType(created, type);
  return created;
}

// Moves every child of `source` (a private copy) to the end of the array or object `target`.
void moveChildren(JsonNode *target, JsonNode *source) {
  // The list is copied because unlinking shrinks source->items. Children move in their present
  // order and as whole subtrees: nothing is merged below this level, unlike in mergeObjects. The
  // emptied source still belongs to the caller.
  const std::vector<JsonNode *> children(source->items.begin(), source->items.end());
  for (JsonNode *child : children) {
    const std::u16string key(child->key.view());
    json::AddRef(child);
    json::Unlink(child);
    if (target->type == NodeType::Object)
      json::SetMember(target, key, child);
    else
      json::AppendElement(target, child);
  }
}

} // namespace

JsonDocument::~JsonDocument() { Destroy(); }

// Copying a document shares the node and adds a reference; it does not copy the tree. A change
// made through one document is seen through the other.
JsonDocument::JsonDocument(const JsonDocument &other) : root_(other.root_) {
  if (root_)
    json::AddRef(root_);
}

JsonDocument &JsonDocument::operator=(const JsonDocument &other) {
  // The new reference is taken before the old root is released. On self-assignment, or when the
  // other root is kept alive only by this document's tree, the reverse order could free the node
  // that is about to be stored.
  if (other.root_)
    json::AddRef(other.root_);
  Clear();
  root_ = other.root_;
  return *this;
}

JsonDocument::JsonDocument(JsonDocument &&other) noexcept
    : root_(std::exchange(other.root_, nullptr)) {}

JsonDocument &JsonDocument::operator=(JsonDocument &&other) noexcept {
  // Without this test a move onto itself would release the root and leave the document empty.
  if (this != &other) {
    Clear();
    root_ = std::exchange(other.root_, nullptr);
  }
  return *this;
}

// Slot order from here on.

void JsonDocument::Destroy() { Clear(); }

// This is another reference to the same node. CloneW is the method that gives an independent tree.
JsonDocument JsonDocument::Copy() const { return *this; }

bool JsonDocument::New(std::optional<std::string_view> text, bool decodeEscapes,
                       bool skipOutsideText, int32_t *error, int32_t *position) {
  // Starts from an empty object and then lets Parse read the narrow text directly, without
  // converting it to UTF-16 first. The former tree is gone by then, even if parsing fails. Without
  // a text, success writes neither error nor position.
  if (!NewW(std::nullopt, decodeEscapes, skipOutsideText, error, position))
    return false;
  return !text || Parse(*text, decodeEscapes, skipOutsideText, error, position);
}

bool JsonDocument::NewW(std::optional<std::u16string_view> text, bool decodeEscapes,
                        bool skipOutsideText, int32_t *error, int32_t *position) {
  // The new node is made before the old root is released, so running out of memory here leaves the
  // document as it was.
  JsonNode *node = guarded<JsonNode *>(nullptr, [] { return json::NewNode(NodeType::Object); });
  if (!node) {
    if (error)
      *error = json::kParseNoMemory;
    return false;
  }
  Clear();
  root_ = node;
  if (!text)
    return true;
  return ParseW(*text, decodeEscapes, skipOutsideText, error, position);
}

void JsonDocument::Clear() {
  // The member is set to null before the release, so a second Clear, such as the one from the
  // destructor after Destroy, finds nothing to do.
  if (root_)
    json::Release(std::exchange(root_, nullptr));
}

// The handle is borrowed: no reference is added for the caller, so it is good only while something
// else holds the node.
JsonHandle JsonDocument::RootHandle() const { return root_; }

void JsonDocument::AttachRoot(JsonHandle handle) {
  if (!handle)
    return;
  auto *node = static_cast<JsonNode *>(handle);
  // Referenced before Clear because the handle may be the present root or a node inside its tree.
  // A null handle has already returned above and leaves the present root in place.
  json::AddRef(node);
  Clear();
  root_ = node;
}

JsonDocument JsonDocument::NewObject() const {
  // The constructor takes over the reference that NewNode gives, so none is added here. Methods
  // that return an existing node, such as GetMemberW, must call AddRef first. The new tree is
  // independent of this document's own root.
  return guarded(JsonDocument(), [] { return JsonDocument(json::NewNode(NodeType::Object)); });
}

JsonDocument JsonDocument::NewArray() const {
  return guarded(JsonDocument(), [] { return JsonDocument(json::NewNode(NodeType::Array)); });
}

JsonDocument JsonDocument::NewNull() const {
  return guarded(JsonDocument(), [] { return JsonDocument(json::NewNode(NodeType::Null)); });
}

JsonDocument JsonDocument::NewBool(bool value) const {
  return guarded(JsonDocument(), [&] {
    // The node is put into a document before its value is set, so that an exception from the
    // setter still releases it through the destructor.
    JsonDocument document(json::NewNode(NodeType::Bool));
    json::SetNodeBool(document.root_, value);
    return document;
  });
}

JsonDocument JsonDocument::NewStringW(std::u16string_view value) const {
  return guarded(JsonDocument(), [&] {
    JsonDocument document(json::NewNode(NodeType::String));
    document.root_->text.assign(in(value));
    return document;
  });
}

JsonDocument JsonDocument::NewString(std::string_view value) const {
  return guarded(JsonDocument(), [&] { return NewStringW(in(value)); });
}

JsonDocument JsonDocument::NewReal(double value) const {
  return guarded(JsonDocument(), [&] {
    JsonDocument document(json::NewNode(NodeType::Real));
    json::SetNodeReal(document.root_, value);
    return document;
  });
}

JsonDocument JsonDocument::NewInt64(int64_t value) const {
  return guarded(JsonDocument(), [&] {
    JsonDocument document(json::NewNode(NodeType::Integer));
    json::SetNodeInteger(document.root_, value);
    return document;
  });
}

namespace {

// Shared by both parsers. The outcome starts as kParseEmpty, so an empty text fails without
// touching the root. The root is passed by reference: a document that has none gets an empty
// object to read into, and keeps it even if the reading fails. Both error and position may be
// null.
template <typename Read>
bool parseWith(json::JsonNode *&root, bool empty, int32_t *error, int32_t *position, Read read) {
  json::ParseOutcome outcome{json::kParseEmpty, 0};
  if (!empty) {
    outcome = guarded(json::ParseOutcome{json::kParseNoMemory, 0}, [&] {
      if (!root)
        root = json::NewNode(NodeType::Object);
      return read(root);
    });
  }
  if (error)
    *error = outcome.code;
  if (position)
    *position = outcome.position;
  return outcome.code == json::kParseOk;
}

} // namespace

bool JsonDocument::ParseW(std::u16string_view text, bool decodeEscapes, bool skipOutsideText,
                          int32_t *error, int32_t *position) {
  // The text is cut before the empty test, so one that is empty only after the cut is reported as
  // kParseEmpty too, and the present tree stays.
  text = in(text);
  return parseWith(root_, text.empty(), error, position, [&](JsonNode *root) {
    return json::ReadJson(root, text, decodeEscapes, skipOutsideText);
  });
}

bool JsonDocument::Parse(std::string_view text, bool decodeEscapes, bool skipOutsideText,
                         int32_t *error, int32_t *position) {
  text = json::UpToZero(text);
  return parseWith(root_, text.empty(), error, position, [&](JsonNode *root) {
    return json::ReadJsonCp936(root, text, decodeEscapes, skipOutsideText);
  });
}

std::u16string JsonDocument::ToTextW(std::u16string_view path, bool pretty,
                                     std::optional<bool> escape, int32_t capacity) const {
  return guarded(std::u16string(), [&] {
    const JsonNode *node = json::LookupPath(root_, in(path));
    if (!node)
      return std::u16string();
    // A capacity of 0 or less is replaced by 1024, and an unset escape counts as true. A path that
    // leads nowhere gives an empty text, the same value as running out of memory.
    const size_t bytes = capacity > 0 ? static_cast<size_t>(capacity) : 1024;
    return json::WriteJson(node, pretty, escape.value_or(true), bytes);
  });
}

std::string JsonDocument::ToText(std::string_view path, bool pretty, std::optional<bool> escape,
                                 int32_t capacity) const {
  return guarded(std::string(), [&] {
    const JsonNode *node = json::LookupPath(root_, in(path));
    if (!node)
      return std::string();
    const size_t bytes = capacity > 0 ? static_cast<size_t>(capacity) : 1024;
    // Unlike most narrow methods this one does not go through its W twin: the CP936 writer
    // produces the bytes itself, so no complete UTF-16 text is built first.
    return json::WriteJsonCp936(node, pretty, escape.value_or(true), bytes);
  });
}

int32_t JsonDocument::TypeOf(std::string_view path) const {
  return guarded(-1, [&] { return TypeOfW(in(path)); });
}

int32_t JsonDocument::TypeOfW(std::u16string_view path) const {
  return guarded(-1, [&] {
    const JsonNode *node = json::LookupPath(root_, in(path));
    // Any other result is the number of the NodeType. -1 stands for both a missing node and a
    // failed allocation.
    return node ? static_cast<int32_t>(node->type) : -1;
  });
}

JsonDocument JsonDocument::Parent(std::string_view path) const {
  return guarded(JsonDocument(), [&] { return ParentW(in(path)); });
}

JsonDocument JsonDocument::ParentW(std::u16string_view path) const {
  return guarded(JsonDocument(), [&] {
    JsonNode *node = json::LookupPath(root_, in(path));
    if (!node || !node->parent)
      return JsonDocument();
    // The document returned holds its own reference to the live parent, so changes made through it
    // show in this tree.
    json::AddRef(node->parent);
    return JsonDocument(node->parent);
  });
}

int32_t JsonDocument::Count(std::string_view path) const {
  return guarded(0, [&] { return CountW(in(path)); });
}

int32_t JsonDocument::CountW(std::u16string_view path) const {
  return guarded(0, [&] {
    const JsonNode *node = json::LookupPath(root_, in(path));
    // Objects count their members and arrays their elements. A scalar, a missing node and an empty
    // container all give 0, so the count alone does not tell them apart; TypeOfW does.
    return node && isContainer(node) ? static_cast<int32_t>(node->items.size()) : 0;
  });
}

bool JsonDocument::Detach() {
  if (!root_ || !root_->parent)
    return false;
  // Unlink drops only the parent's reference. This document still holds its own, so the node
  // survives as the top of a separate tree.
  json::Unlink(root_);
  return true;
}

bool JsonDocument::RemoveMemberW(std::u16string_view path, std::u16string_view key) {
  return guarded(false, [&] {
    // The path is resolved with CreatePath, as in the setters, so missing steps can be added to
    // the tree even when the call then finds no such key and returns false.
    JsonNode *node = json::CreatePath(root_, in(path));
    if (!node || node->type != NodeType::Object)
      return false;
    JsonNode *member = json::FindMember(node, in(key));
    if (!member)
      return false;
    json::Unlink(member);
    return true;
  });
}

bool JsonDocument::RemoveMember(std::string_view path, std::string_view key) {
  return guarded(false, [&] { return RemoveMemberW(in(path), in(key)); });
}

bool JsonDocument::RemoveElement(std::string_view path, int32_t index) {
  return guarded(false, [&] { return RemoveElementW(in(path), index); });
}

bool JsonDocument::RemoveElementW(std::u16string_view path, int32_t index) {
  return guarded(false, [&] {
    JsonNode *node = json::CreatePath(root_, in(path));
    // Only arrays are accepted here, although GetElementW also indexes objects; a member is
    // removed by its key. The negative test comes before the cast to size_t, which would turn -1
    // into a huge number.
    if (!node || node->type != NodeType::Array || index < 0 ||
        static_cast<size_t>(index) >= node->items.size())
      return false;
    json::Unlink(node->items[static_cast<size_t>(index)]);
    return true;
  });
}

bool JsonDocument::ClearNode(std::string_view path) {
  return guarded(false, [&] { return ClearNodeW(in(path)); });
}

bool JsonDocument::ClearNodeW(std::u16string_view path) {
  return guarded(false, [&] {
    JsonNode *node = json::CreatePath(root_, in(path));
    if (!node)
      return false;
    json::EmptyNode(node);
    return true;
  });
}

bool JsonDocument::SetMember(std::string_view path, std::string_view key,
                             const JsonDocument &value) {
  return guarded(false, [&] { return SetMemberW(in(path), in(key), value); });
}

bool JsonDocument::SetMemberW(std::u16string_view path, std::u16string_view key,
                              const JsonDocument &value) {
  // Cut before the empty test, so that a key left empty by the cut is refused as well.
  key = in(key);
  // An empty key could never be read back from the written text.
  if (!value.root_ || key.empty())
    return false;
  return guarded(false, [&] {
    // Copied first: the value may be a view into the very part of this tree that the path changes.
    JsonNode *copy = json::DeepCopy(value.root_);
    JsonNode *node = json::CreatePath(root_, in(path));
    // Until json::SetMember takes the copy over, its only reference belongs to this method and
    // must be released on failure. The other methods that copy a value first follow the same rule.
    if (!node) {
      json::Release(copy);
      return false;
    }
    makeType(node, NodeType::Object);
    json::SetMember(node, key, copy);
    return true;
  });
}

JsonDocument JsonDocument::GetMember(std::string_view path, std::string_view key) const {
  return guarded(JsonDocument(), [&] { return GetMemberW(in(path), in(key)); });
}

JsonDocument JsonDocument::GetMemberW(std::u16string_view path, std::u16string_view key) const {
  return guarded(JsonDocument(), [&] {
    const JsonNode *node = json::LookupPath(root_, in(path));
    if (!node || node->type != NodeType::Object)
      return JsonDocument();
    JsonNode *member = json::FindMember(node, in(key));
    if (!member)
      return JsonDocument();
    // The result is a view of the live member, not a copy: setting a value through it changes this
    // tree, and its reference keeps the member alive even if it is later removed here.
    json::AddRef(member);
    return JsonDocument(member);
  });
}

std::u16string JsonDocument::KeyOfW(std::u16string_view path) const {
  return guarded(std::u16string(), [&] {
    const JsonNode *node = json::LookupPath(root_, in(path));
    // The parent decides whether there is a key. Array elements and the top of a tree give an
    // empty text.
    if (!node || !node->parent || node->parent->type != NodeType::Object)
      return std::u16string();
    return std::u16string(node->key.view());
  });
}

std::string JsonDocument::KeyOf(std::string_view path) const {
  return guarded(std::string(), [&] { return out(KeyOfW(in(path))); });
}

bool JsonDocument::Append(std::string_view path, const JsonDocument &value) {
  return guarded(false, [&] { return AppendW(in(path), value); });
}

bool JsonDocument::AppendW(std::u16string_view path, const JsonDocument &value) {
  if (!value.root_)
    return false;
  return guarded(false, [&] {
    // Copying before the path is resolved also lets a document be added to itself: appending the
    // array [1] to itself gives [1,[1]] and not a tree that contains itself.
    JsonNode *copy = json::DeepCopy(value.root_);
    JsonNode *node = json::CreatePath(root_, in(path));
    if (!node) {
      json::Release(copy);
      return false;
    }
    makeType(node, NodeType::Array);
    json::AppendElement(node, copy);
    return true;
  });
}

bool JsonDocument::Insert(std::string_view path, int32_t index, const JsonDocument &value) {
  return guarded(false, [&] { return InsertW(in(path), index, value); });
}

bool JsonDocument::InsertW(std::u16string_view path, int32_t index, const JsonDocument &value) {
  if (!value.root_ || index < 0)
    return false;
  return guarded(false, [&] {
    JsonNode *copy = json::DeepCopy(value.root_);
    JsonNode *node = json::CreatePath(root_, in(path));
    // A node that is not an array yet will be an empty one: only index 0 fits then.
    const size_t count = node && node->type == NodeType::Array ? node->items.size() : 0;
    // An index equal to the count is allowed and appends: an array of two takes 0 to 2 and refuses
    // 3. The test comes before makeType, so a refused call does not turn a node of another kind
    // into an array.
    if (!node || static_cast<size_t>(index) > count) {
      json::Release(copy);
      return false;
    }
    makeType(node, NodeType::Array);
    json::InsertElement(node, static_cast<size_t>(index), copy);
    return true;
  });
}

JsonDocument JsonDocument::GetElement(std::string_view path, int32_t index) const {
  return guarded(JsonDocument(), [&] { return GetElementW(in(path), index); });
}

JsonDocument JsonDocument::GetElementW(std::u16string_view path, int32_t index) const {
  return guarded(JsonDocument(), [&] {
    const JsonNode *node = json::LookupPath(root_, in(path));
    // Objects are accepted too. Their members are then numbered in their present order, which
    // SortKeysW and SortW can change.
    if (!node || !isContainer(node) || index < 0 ||
        static_cast<size_t>(index) >= node->items.size())
      return JsonDocument();
    JsonNode *element = node->items[static_cast<size_t>(index)];
    json::AddRef(element);
    return JsonDocument(element);
  });
}

bool JsonDocument::SetElement(std::string_view path, int32_t index, const JsonDocument &value) {
  return guarded(false, [&] { return SetElementW(in(path), index, value); });
}

bool JsonDocument::SetElementW(std::u16string_view path, int32_t index, const JsonDocument &value) {
  if (!value.root_ || index < 0)
    return false;
  return guarded(false, [&] {
    JsonNode *copy = json::DeepCopy(value.root_);
    // Stricter than AppendW and InsertW: a node at the path that is not an array is left as it is
    // and the call fails.
    JsonNode *node = containerAt(root_, in(path), NodeType::Array);
    if (!node) {
      json::Release(copy);
      return false;
    }
    const auto position = static_cast<size_t>(index);
    if (position < node->items.size()) {
      json::ReplaceElement(node, position, copy);
      return true;
    }
    // Fills the gap so that the value lands exactly at its index. Setting index 3 in an array of
    // one element appends two nulls and then the value, making four elements.
    while (node->items.size() < position)
      json::AppendElement(node, json::NewNode(NodeType::Null));
    json::AppendElement(node, copy);
    return true;
  });
}

bool JsonDocument::ExistsW(std::u16string_view path) const {
  return guarded(false, [&] {
    path = in(path);
    // An empty path counts as not existing, even if the document has a root.
    return !path.empty() && json::LookupPath(root_, path) != nullptr;
  });
}

bool JsonDocument::Exists(std::string_view path) const {
  return guarded(false, [&] { return ExistsW(in(path)); });
}

JsonDocument JsonDocument::At(std::string_view path) {
  return guarded(JsonDocument(), [&] { return AtW(in(path)); });
}

JsonDocument JsonDocument::AtW(std::u16string_view path) {
  return guarded(JsonDocument(), [&] {
    // Creates the missing steps, which is why this method is not const. The document returned is a
    // view of the node in this tree, so a value set through it is stored here.
    JsonNode *node = json::CreatePath(root_, in(path));
    if (!node)
      return JsonDocument();
    json::AddRef(node);
    return JsonDocument(node);
  });
}

bool JsonDocument::MakeObject(std::string_view path) {
  return guarded(false, [&] { return MakeObjectW(in(path)); });
}

bool JsonDocument::MakeObjectW(std::u16string_view path) {
  return guarded(false, [&] {
    JsonNode *node = json::CreatePath(root_, in(path));
    if (!node)
      return false;
    // An object that is already there keeps its members; ClearNodeW is the method that empties a
    // node.
    makeType(node, NodeType::Object);
    return true;
  });
}

bool JsonDocument::MakeArray(std::string_view path) {
  return guarded(false, [&] { return MakeArrayW(in(path)); });
}

bool JsonDocument::MakeArrayW(std::u16string_view path) {
  return guarded(false, [&] {
    JsonNode *node = json::CreatePath(root_, in(path));
    if (!node)
      return false;
    makeType(node, NodeType::Array);
    return true;
  });
}

bool JsonDocument::SetText(std::string_view path, std::string_view value) {
  return guarded(false, [&] { return SetTextW(in(path), in(value)); });
}

bool JsonDocument::SetTextW(std::u16string_view path, std::u16string_view value) {
  return guarded(false, [&] {
    JsonNode *node = json::CreatePath(root_, in(path));
    if (!node)
      return false;
    json::SetNodeText(node, in(value));
    return true;
  });
}

bool JsonDocument::SetNullW(std::u16string_view path) {
  return guarded(false, [&] {
    JsonNode *node = json::CreatePath(root_, in(path));
    if (!node)
      return false;
    json::SetNodeNull(node);
    return true;
  });
}

bool JsonDocument::SetNull(std::string_view path) {
  return guarded(false, [&] { return SetNullW(in(path)); });
}

bool JsonDocument::SetBoolW(std::u16string_view path, bool value) {
  return guarded(false, [&] {
    JsonNode *node = json::CreatePath(root_, in(path));
    if (!node)
      return false;
    json::SetNodeBool(node, value);
    return true;
  });
}

bool JsonDocument::SetBool(std::string_view path, bool value) {
  return guarded(false, [&] { return SetBoolW(in(path), value); });
}

bool JsonDocument::SetRealW(std::u16string_view path, double value) {
  return guarded(false, [&] {
    JsonNode *node = json::CreatePath(root_, in(path));
    if (!node)
      return false;
    json::SetNodeReal(node, value);
    return true;
  });
}

bool JsonDocument::SetReal(std::string_view path, double value) {
  return guarded(false, [&] { return SetRealW(in(path), value); });
}

bool JsonDocument::SetInt64W(std::u16string_view path, int64_t value) {
  return guarded(false, [&] {
    JsonNode *node = json::CreatePath(root_, in(path));
    if (!node)
      return false;
    json::SetNodeInteger(node, value);
    return true;
  });
}

bool JsonDocument::SetInt64(std::string_view path, int64_t value) {
  return guarded(false, [&] { return SetInt64W(in(path), value); });
}

bool JsonDocument::SetIntW(std::u16string_view path, int32_t value) {
  return SetInt64W(path, value);
}

bool JsonDocument::SetInt(std::string_view path, int32_t value) { return SetInt64(path, value); }

std::string JsonDocument::GetValueText(std::string_view path) const {
  return guarded(std::string(), [&] { return out(GetValueTextW(in(path))); });
}

std::u16string JsonDocument::GetValueTextW(std::u16string_view path) const {
  return guarded(std::u16string(), [&] {
    const JsonNode *node = json::LookupPath(root_, in(path));
    // The counterpart of GetTextW. This one leaves out strings but returns the stored text of a
    // null; GetTextW returns strings and leaves out null. For booleans and numbers both give the
    // same text.
    if (!node || node->type == NodeType::String || isContainer(node))
      return std::u16string();
    return std::u16string(node->text.view());
  });
}

std::string JsonDocument::GetText(std::string_view path) const {
  return guarded(std::string(), [&] { return out(GetTextW(in(path))); });
}

std::u16string JsonDocument::GetTextW(std::u16string_view path) const {
  return guarded(std::u16string(), [&] {
    const JsonNode *node = json::LookupPath(root_, in(path));
    if (!node || node->type == NodeType::Null || isContainer(node))
      return std::u16string();
    return std::u16string(node->text.view());
  });
}

bool JsonDocument::GetBoolW(std::u16string_view path) const {
  return guarded(false, [&] {
    const JsonNode *node = json::LookupPath(root_, in(path));
    if (!node)
      return false;
    // The node's type tells which member of value is to be read, so the switch must come before
    // any access to it.
    switch (node->type) {
    case NodeType::Real:
      // Reals within 1e-7 of zero count as false: 1e-8 is false, -0.5 is true. NaN fails the
      // comparison and is false as well. Strings fall to the default, so even the text "true"
      // gives false.
      return std::fabs(node->value.real) > 1e-7;
    case NodeType::Integer:
      return node->value.integer != 0;
    case NodeType::Bool:
      return node->value.boolean != 0;
    default:
      return false;
    }
  });
}

bool JsonDocument::GetBool(std::string_view path) const {
  return guarded(false, [&] { return GetBoolW(in(path)); });
}

double JsonDocument::GetRealW(std::u16string_view path) const {
  return guarded(0.0, [&] {
    const JsonNode *node = json::LookupPath(root_, in(path));
    if (!node)
      return 0.0;
    switch (node->type) {
    case NodeType::Real:
      return node->value.real;
    case NodeType::Integer:
      // Whole numbers beyond 2 to the 53rd may be rounded: 9007199254740993 comes back as
      // 9007199254740992. GetInt64W returns them exactly.
      return static_cast<double>(node->value.integer);
    case NodeType::Bool:
      return node->value.boolean != 0 ? 1.0 : 0.0;
    case NodeType::String:
      return json::ReadStringReal(node->text);
    default:
      return 0.0;
    }
  });
}

double JsonDocument::GetReal(std::string_view path) const {
  return guarded(0.0, [&] { return GetRealW(in(path)); });
}

int64_t JsonDocument::GetInt64W(std::u16string_view path) const {
  // The return type is spelled out because the branches return both int and int64_t, from which
  // the compiler could not deduce one type.
  return guarded(int64_t{0}, [&]() -> int64_t {
    const JsonNode *node = json::LookupPath(root_, in(path));
    if (!node)
      return 0;
    switch (node->type) {
    case NodeType::Real:
      return realToInt64(node->value.real);
    case NodeType::Integer:
      return node->value.integer;
    case NodeType::Bool:
      return node->value.boolean != 0 ? 1 : 0;
    case NodeType::String:
      return json::ReadStringInteger(node->text);
    default:
      return 0;
    }
  });
}

int64_t JsonDocument::GetInt64(std::string_view path) const {
  return guarded(int64_t{0}, [&] { return GetInt64W(in(path)); });
}

int32_t JsonDocument::GetIntW(std::u16string_view path) const {
  return guarded(0, [&]() -> int32_t {
    const JsonNode *node = json::LookupPath(root_, in(path));
    if (!node)
      return 0;
    switch (node->type) {
    case NodeType::Real:
      return realToInt32(node->value.real);
    case NodeType::Integer:
      // Whole numbers keep their low 32 bits while reals are clamped: the integer 4294967297 gives
      // 1, but the real 4294967297.0 gives 2147483647. The step through uint32_t does the cut as
      // plain modulo arithmetic.
      return static_cast<int32_t>(static_cast<uint32_t>(node->value.integer));
    case NodeType::Bool:
      return node->value.boolean != 0 ? 1 : 0;
    case NodeType::String:
      // ReadInteger takes narrow text, hence the conversion. GetInt64W reads the wide text with
      // ReadStringInteger instead.
      return ReadInteger(out(node->text));
    default:
      return 0;
    }
  });
}

int32_t JsonDocument::GetInt(std::string_view path) const {
  return guarded(0, [&] { return GetIntW(in(path)); });
}

int32_t JsonDocument::GetKeysW(std::u16string_view path, std::vector<std::u16string> *keys) const {
  return guarded(0, [&] {
    const JsonNode *node = json::LookupPath(root_, in(path));
    // Cleared before the node is tested, so a path without an object leaves an empty list rather
    // than the caller's old entries. The list may be null when only the count is wanted.
    if (keys)
      keys->clear();
    if (!node || node->type != NodeType::Object)
      return 0;
    if (keys)
      for (const JsonNode *member : node->items)
        keys->emplace_back(member->key.view());
    return static_cast<int32_t>(node->items.size());
  });
}

int32_t JsonDocument::GetKeys(std::string_view path, std::vector<std::string> *keys) const {
  return guarded(0, [&] {
    std::vector<std::u16string> wide;
    // Passes null on when the caller wants no list, which spares collecting the keys.
    const int32_t count = GetKeysW(in(path), keys ? &wide : nullptr);
    if (keys) {
      keys->clear();
      for (const std::u16string &key : wide)
        keys->push_back(out(key));
    }
    return count;
  });
}

int32_t JsonDocument::GetChildrenW(std::u16string_view path,
                                   std::vector<JsonDocument> *children) const {
  return guarded(0, [&] {
    const JsonNode *node = json::LookupPath(root_, in(path));
    if (children)
      children->clear();
    if (!node || !isContainer(node))
      return 0;
    if (children)
      for (JsonNode *child : node->items) {
        // Each entry needs a reference of its own, which its document gives back later. The
        // entries are live views; for an object they are the member values in order, and GetKeysW
        // lists the keys in that same order.
        json::AddRef(child);
        children->push_back(JsonDocument(child));
      }
    return static_cast<int32_t>(node->items.size());
  });
}

int32_t JsonDocument::GetChildren(std::string_view path,
                                  std::vector<JsonDocument> *children) const {
  return guarded(0, [&] { return GetChildrenW(in(path), children); });
}

JsonDocument JsonDocument::CloneW(std::u16string_view path) {
  return guarded(JsonDocument(), [&] {
    // The deep copy shares nothing with this tree, so later changes on either side do not meet.
    // The path is created when missing, so the call can add nodes here and then copies whatever
    // CreatePath made.
    const JsonNode *node = json::CreatePath(root_, in(path));
    return node ? JsonDocument(json::DeepCopy(node)) : JsonDocument();
  });
}

JsonDocument JsonDocument::Clone(std::string_view path) {
  return guarded(JsonDocument(), [&] { return CloneW(in(path)); });
}

bool JsonDocument::SortKeysW(std::u16string_view path, bool descending, bool ignoreCase) {
  return guarded(false, [&] {
    JsonNode *node = json::LookupPath(root_, in(path));
    if (!node || node->type != NodeType::Object)
      return false;
    // Reorders the pointers of this one object; nested objects keep their order. Descending tests
    // for greater instead of reversing the result, so keys that compare equal keep their present
    // order in both directions. Equal keys must give false, as std::stable_sort requires.
    std::stable_sort(node->items.begin(), node->items.end(),
                     [&](const JsonNode *a, const JsonNode *b) {
                       const int order = compareKeys(a->key, b->key, ignoreCase);
                       return descending ? order > 0 : order < 0;
                     });
    return true;
  });
}

bool JsonDocument::SortKeys(std::string_view path, bool descending, bool ignoreCase) {
  return guarded(false, [&] { return SortKeysW(in(path), descending, ignoreCase); });
}

bool JsonDocument::SortW(std::u16string_view path, JsonComparer comparer, void *argument) {
  if (!comparer)
    return false;
  return guarded(false, [&] {
    JsonNode *node = json::LookupPath(root_, in(path));
    if (!node || !isContainer(node))
      return false;
    // The comparer is the caller's code and may change the tree it looks at. The nodes are held
    // while it runs, and the new order is kept only if the container still holds the same items.
    const std::vector<JsonNode *> before(node->items.begin(), node->items.end());
    json::AddRef(node);
    for (JsonNode *item : before)
      json::AddRef(item);
    // Sorting a separate list keeps the iterators of std::stable_sort valid even if the comparer
    // adds or removes items in the container.
    std::vector<JsonNode *> sorted = before;
    bool sortedAll = true;
    try {
      std::stable_sort(sorted.begin(), sorted.end(),
                       [&](JsonNode *a, JsonNode *b) { return comparer(a, b, argument) < 0; });
    } catch (...) {
      sortedAll = false; // a comparer that throws leaves the order as it was
    }
    // The sizes are compared first because std::equal reads as many items from the container as
    // the old list had. A comparer that threw, or a changed container, makes the method return
    // false without applying the new order.
    const bool unchanged = sortedAll && node->items.size() == before.size() &&
                           std::equal(before.begin(), before.end(), node->items.begin());
    if (unchanged)
      std::copy(sorted.begin(), sorted.end(), node->items.begin());
    // Reached on every outcome, since the catch above lets nothing out, so each reference taken
    // before the sort is given back. The container goes last, after its final use.
    for (JsonNode *item : before)
      json::Release(item);
    json::Release(node);
    return unchanged;
  });
}

bool JsonDocument::Sort(std::string_view path, JsonComparer comparer, void *argument) {
  return guarded(false, [&] { return SortW(in(path), std::move(comparer), argument); });
}

bool JsonDocument::MergeTextW(std::u16string_view path, std::u16string_view text,
                              bool decodeEscapes, bool addMissing) {
  return guarded(false, [&] {
    // The text is read into a tree of its own, so a bad text leaves this document untouched.
    JsonNode *parsed = json::NewNode(NodeType::Object);
    const json::ParseOutcome outcome = json::ReadJson(parsed, in(text), decodeEscapes, false);
    // The type is tested again because reading can turn the node into something else, as with the
    // text [1]. containerAt runs only after both tests pass, so a bad text does not create the
    // path either.
    JsonNode *node = outcome.code == json::kParseOk && parsed->type == NodeType::Object
                         ? containerAt(root_, in(path), NodeType::Object)
                         : nullptr;
    if (node)
      mergeObjects(node, parsed, addMissing);
    // Frees the parsed root together with what the merge left in it: objects merged member by
    // member and, without addMissing, the members that had no counterpart.
    json::Release(parsed);
    return node != nullptr;
  });
}

bool JsonDocument::MergeText(std::string_view path, std::string_view text, bool decodeEscapes,
                             bool addMissing) {
  return guarded(false, [&] { return MergeTextW(in(path), in(text), decodeEscapes, addMissing); });
}

bool JsonDocument::MergeObject(std::string_view path, const JsonDocument &object) {
  if (!object.root_ || object.root_->type != NodeType::Object)
    return false;
  return guarded(false, [&] {
    // moveChildren empties its source, so it works on a copy and the caller's object stays whole.
    // Unlike MergeTextW, nested objects are handed over as a whole and not merged.
    JsonNode *copy = json::DeepCopy(object.root_);
    JsonNode *node = json::CreatePath(root_, in(path));
    if (node) {
      makeType(node, NodeType::Object);
      moveChildren(node, copy);
    }
    json::Release(copy);
    return node != nullptr;
  });
}

bool JsonDocument::ConcatArray(std::string_view path, const JsonDocument &array) {
  if (!array.root_ || array.root_->type != NodeType::Array)
    return false;
  return guarded(false, [&] {
    // The copy also fixes what is added when an array is joined to itself: [1,2] becomes
    // [1,2,1,2].
    JsonNode *copy = json::DeepCopy(array.root_);
    JsonNode *node = json::CreatePath(root_, in(path));
    if (node) {
      makeType(node, NodeType::Array);
      moveChildren(node, copy);
    }
    json::Release(copy);
    return node != nullptr;
  });
}

bool JsonDocument::InsertMemberW(std::u16string_view path, int32_t position,
                                 std::u16string_view key, const JsonDocument &value) {
  key = in(key);
  if (!value.root_ || key.empty() || position < 0)
    return false;
  return guarded(false, [&] {
    JsonNode *copy = json::DeepCopy(value.root_);
    JsonNode *node = json::CreatePath(root_, in(path));
    // A node that is not an object yet will be an empty one: only position 0 fits then.
    const size_t count = node && node->type == NodeType::Object ? node->items.size() : 0;
    // A position equal to the count adds at the end: an object of two members takes 0 to 2. As in
    // InsertW, the refusal comes before makeType, so a string at the path stays a string when the
    // position is 1.
    if (!node || static_cast<size_t>(position) > count) {
      json::Release(copy);
      return false;
    }
    makeType(node, NodeType::Object);
    json::InsertMemberAt(node, static_cast<size_t>(position), key, copy);
    return true;
  });
}

bool JsonDocument::InsertMember(std::string_view path, int32_t position, std::string_view key,
                                const JsonDocument &value) {
  return guarded(false, [&] { return InsertMemberW(in(path), position, in(key), value); });
}

} // namespace telvaro
