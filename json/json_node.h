// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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
class NodeHeap;

// A UTF-16 text held by a node: its key, a string's content or a text form. It either owns its
// units (allocated on their own) or points into the heap its node came from, which outlives it.
class WideText {
public:
  WideText() = default;
  WideText(const WideText &) = delete;
  WideText &operator=(const WideText &) = delete;
  ~WideText() { clear(); }

  std::u16string_view view() const { return {data_, size_}; }
  operator std::u16string_view() const { return view(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  void assign(std::u16string_view text); // an owned copy
  void borrow(const char16_t *data, size_t size) {
    clear();
    data_ = data;
    size_ = static_cast<uint32_t>(size);
  }
  void takeFrom(WideText &other);
  void clear() {
    if (owned_)
      delete[] data_;
    data_ = nullptr;
    size_ = 0;
    owned_ = false;
  }
  bool owned() const { return owned_; }

private:
  const char16_t *data_ = nullptr;
  uint32_t size_ = 0;
  bool owned_ = false;
};

// The children of a container: an array's elements, or an object's members in the order of their
// first insertion. Starts with room for eight and grows to 2n + 1.
class NodeList {
public:
  NodeList() = default;
  NodeList(const NodeList &) = delete;
  NodeList &operator=(const NodeList &) = delete;
  ~NodeList() { reset(); }

  JsonNode **begin() const { return data_; }
  JsonNode **end() const { return data_ + size_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  JsonNode *operator[](size_t i) const { return data_[i]; }
  JsonNode *&operator[](size_t i) { return data_[i]; }

  // Room for one more (or for `capacity`); from `heap` when given, else allocated on its own.
  void reserveOne(NodeHeap *heap) {
    if (size_ == capacity_)
      reserve(capacity_ == 0 ? 8 : capacity_ * 2 + 1, heap);
  }
  void reserve(size_t capacity, NodeHeap *heap);
  void insert(size_t position, JsonNode *node);
  void erase(size_t position);
  // The pointers are kept; only the count drops to zero.
  void forget() { size_ = 0; }
  void reset() {
    if (owned_)
      delete[] data_;
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
    owned_ = false;
  }

private:
  JsonNode **data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
  bool owned_ = false;
};

// Hash chains of a large object. Small objects are searched along their member order instead:
// comparing a few stored hashes is cheaper than a bucket array per object, and most objects (and
// every script file) hold fewer members than the first threshold.
struct MemberIndex {
  std::unique_ptr<JsonNode *[]> buckets;
  size_t bucketCount = 0;
  size_t threshold = 0;
};

inline bool IsContainer(NodeType type) {
  return type == NodeType::Array || type == NodeType::Object;
}

// One value of a tree. A container holds one counted reference to each child; the child's parent
// link is not counted, so a child kept alive by a view after its container went away becomes a
// root of its own. Containers keep children where other nodes keep their text, and objects their
// hash chains where other nodes keep their value: a node is mostly a number, and smaller nodes
// make reading and freeing large documents markedly faster.
struct JsonNode {
  explicit JsonNode(NodeType nodeType);
  ~JsonNode();
  JsonNode(const JsonNode &) = delete;
  JsonNode &operator=(const JsonNode &) = delete;

  std::atomic<int32_t> references{1};
  NodeType type;
  uint32_t keyHash = 0;
  JsonNode *parent = nullptr;
  JsonNode *bucketNext = nullptr;
  NodeHeap *heap = nullptr; // where the node was allocated, or none for the general allocator
  union {
    double real;
    int64_t integer;
    int32_t boolean;
    MemberIndex *index; // an object's hash chains once it has grown large, else none
  } value{};
  WideText key; // set while the node is a member of an object
  union {
    WideText text;  // not a container: a string's content, or the text form of the others
    NodeList items; // a container: its elements, or its members in order
  };
};

// The storage of one read: nodes, their texts and child lists are carved from large blocks, and
// the blocks are freed together when the last node from them is gone. Reading a document then
// costs a few allocations instead of several per value, and freeing it touches no allocator.
class NodeHeap {
public:
  static NodeHeap *Create();
  void *allocate(size_t bytes);
  char16_t *copy(std::u16string_view text);
  JsonNode *newNode(NodeType type);
  // The reader holds the heap while it works; every node made from it holds it as well.
  void hold(int64_t count) { live_.fetch_add(count, std::memory_order_relaxed); }
  void drop(int64_t count) {
    if (live_.fetch_sub(count, std::memory_order_acq_rel) == count)
      delete this;
  }

  struct Block;

private:
  NodeHeap() = default;
  ~NodeHeap();
  std::atomic<int64_t> live_{0};
  Block *blocks_ = nullptr;
  char *cursor_ = nullptr;
  char *end_ = nullptr;
  size_t nextBlock_ = 64 * 1024;
};

// Node life.
JsonNode *NewNode(NodeType type);
void AddRef(JsonNode *node);
// Drops one reference; at zero the node leaves its container and is freed with everything
// below it that nothing else holds. Iterative, so any nesting depth is safe.
void Release(JsonNode *node);

// Frees the payload, keeping the node, its type, key, parent and position: children are
// released, a string and the text form are cleared, a number or bool is zeroed.
void EmptyNode(JsonNode *node);
// Empties the node and gives it another type with an empty payload.
void ChangeType(JsonNode *node, NodeType type);
void SetNodeText(JsonNode *node, std::u16string_view text); // becomes a string
void SetNodeNull(JsonNode *node);
void SetNodeBool(JsonNode *node, bool value);
void SetNodeReal(JsonNode *node, double value);
void SetNodeInteger(JsonNode *node, int64_t value);

// Arrays. Each takes over the caller's reference to `child`. `heap` is where a grown child list
// comes from (the reader passes its own), none for the general allocator.
void AppendElement(JsonNode *array, JsonNode *child, NodeHeap *heap = nullptr);
void InsertElement(JsonNode *array, size_t position, JsonNode *child);
void ReplaceElement(JsonNode *array, size_t position, JsonNode *child);

// Objects. Keys are compared code unit for code unit.
uint32_t KeyHash(std::u16string_view key);
JsonNode *FindMember(const JsonNode *object, std::u16string_view key, uint32_t hash);
inline JsonNode *FindMember(const JsonNode *object, std::u16string_view key) {
  return FindMember(object, key, KeyHash(key));
}
// Sets the member to `child`, taking over the caller's reference; the key is copied. An existing
// member of that key is replaced in place: the new node takes its key, hash chain and position in
// the member order, and the old node is released.
void SetMember(JsonNode *object, std::u16string_view key, uint32_t hash, JsonNode *child);
inline void SetMember(JsonNode *object, std::u16string_view key, JsonNode *child) {
  SetMember(object, key, KeyHash(key), child);
}
// The reader's form: the key already lies in `heap` and is only pointed to.
void SetMemberFromHeap(JsonNode *object, std::u16string_view key, JsonNode *child, NodeHeap *heap);
// Like SetMember, but a new key goes to `position` of the member order instead of the end.
void InsertMemberAt(JsonNode *object, size_t position, std::u16string_view key, JsonNode *child);

// Takes the node out of its container (element list, or member table and order) and drops the
// container's reference, so the node survives only through references held elsewhere.
void Unlink(JsonNode *node);

// A new tree equal to the node's. Numbers get a text form generated from their value.
JsonNode *DeepCopy(const JsonNode *node);

} // namespace telvaro::json
