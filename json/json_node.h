#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace telvaro::json {

// Type codes as TypeOf reports them.
enum class NodeType : int32_t {
  Null = 0,
  Real = 1,
  Integer = 2,
  Bool = 3,
  String = 4,
  Array = 5,
  Object = 6,
};

struct JsonNode;

// Hash chains of a large object. Small objects are searched along their member order instead:
// comparing a few stored hashes is cheaper than a bucket array per object, and most script
// objects and documents hold fewer members than the first threshold.
struct MemberIndex {
  std::vector<JsonNode*> buckets;
  size_t threshold = 0;
};

// One value of a tree. A container holds one counted reference to each child; the child's parent
// link is not counted, so a child kept alive by a view after its container went away simply
// becomes a root of its own.
struct JsonNode {
  std::atomic<int32_t> references{1};
  NodeType type = NodeType::Null;
  uint32_t keyHash = 0;
  JsonNode* parent = nullptr;
  JsonNode* bucketNext = nullptr;
  union {
    double real;
    int64_t integer;
    int32_t boolean;
  } value{};
  std::u16string key;  // set while the node is a member of an object
  std::u16string text; // a string's content, or the text form of null, bools and numbers
  std::vector<JsonNode*> items;       // elements of an array, or members of an object in order
  std::unique_ptr<MemberIndex> index; // hash chains once an object has grown large
};

// Node life.
JsonNode* NewNode(NodeType type);
void AddRef(JsonNode* node);
// Drops one reference; at zero the node leaves its container and is freed with everything
// below it that nothing else holds. Iterative, so any nesting depth is safe.
void Release(JsonNode* node);

// Frees the payload, keeping the node, its type, key, parent and position: children are
// released, a string and the text form are cleared, a number or bool is zeroed.
void EmptyNode(JsonNode* node);
// Empties the node and gives it another type with an empty payload.
void ChangeType(JsonNode* node, NodeType type);
void SetNodeText(JsonNode* node, std::u16string_view text); // becomes a string
void SetNodeNull(JsonNode* node);
void SetNodeBool(JsonNode* node, bool value);
void SetNodeReal(JsonNode* node, double value);
void SetNodeInteger(JsonNode* node, int64_t value);

// Arrays.
void AppendElement(JsonNode* array, JsonNode* child); // takes over the caller's reference
void InsertElement(JsonNode* array, size_t position, JsonNode* child);
void ReplaceElement(JsonNode* array, size_t position, JsonNode* child);

// Objects. Keys are compared code unit for code unit.
uint32_t KeyHash(std::u16string_view key);
JsonNode* FindMember(const JsonNode* object, std::u16string_view key, uint32_t hash);
inline JsonNode* FindMember(const JsonNode* object, std::u16string_view key) {
  return FindMember(object, key, KeyHash(key));
}
// Sets the member to `child` (taking over the caller's reference). An existing member of that key
// is replaced in place: the new node takes its key, hash chain and position in the member order.
void SetMember(JsonNode* object, std::u16string_view key, uint32_t hash, JsonNode* child);
inline void SetMember(JsonNode* object, std::u16string_view key, JsonNode* child) {
  SetMember(object, key, KeyHash(key), child);
}
// Like SetMember, but a new key goes to `position` of the member order instead of the end.
void InsertMemberAt(JsonNode* object, size_t position, std::u16string_view key, JsonNode* child);

// Takes the node out of its container (element list, or member table and order); the container's
// reference is dropped, so the node survives only through references held elsewhere.
void Unlink(JsonNode* node);
// Position of the node in its container's items, or -1.
int64_t PositionInParent(const JsonNode* node);

// A new tree equal to the node's. Numbers get a text form generated from their value.
JsonNode* DeepCopy(const JsonNode* node);

} // namespace telvaro::json
