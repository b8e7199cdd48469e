// SPDX-License-Identifier: GPL-3.0-or-later
#include "json/json_node.h"

#include "json/json_text.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace telvaro::json {

namespace {

// Objects are searched along their member order up to this many members; the hash chains are
// built when the object grows past it, with room for the members it holds at that moment.
constexpr size_t kLinearMembers = 8;
constexpr size_t kInitialBuckets = 11;
constexpr float kLoadFactor = 0.75f;

// Text forms shared by every null and bool.
constexpr char16_t kNullText[] = u"null";
constexpr char16_t kTrueText[] = u"true";
constexpr char16_t kFalseText[] = u"false";

size_t thresholdFor(size_t buckets) { return static_cast<size_t>(buckets * kLoadFactor); }

size_t bucketOf(const MemberIndex &index, uint32_t hash) {
  return (hash & 0x7FFFFFFFu) % index.bucketCount;
}

void chain(MemberIndex &index, JsonNode *member) {
  JsonNode *&head = index.buckets[bucketOf(index, member->keyHash)];
  member->bucketNext = head;
  head = member;
}

void rebuildIndex(JsonNode *object, size_t bucketCount) {
  auto *index = new MemberIndex;
  index->buckets = std::make_unique<JsonNode *[]>(bucketCount);
  index->bucketCount = bucketCount;
  index->threshold = thresholdFor(bucketCount);
  // Chained from the last member to the first, so each chain lists its members in order.
  for (size_t i = object->items.size(); i-- > 0;)
    chain(*index, object->items[i]);
  delete object->value.index;
  object->value.index = index;
}

// Makes room for one more member: builds the chains when the object outgrows the linear search,
// and regrows them (2n + 1 buckets) when they are full.
void growIndexFor(JsonNode *object) {
  const size_t count = object->items.size();
  if (!object->value.index) {
    if (count < kLinearMembers)
      return;
    size_t buckets = kInitialBuckets;
    while (count + 1 > thresholdFor(buckets))
      buckets = buckets * 2 + 1;
    rebuildIndex(object, buckets);
    return;
  }
  if (count >= object->value.index->threshold)
    rebuildIndex(object, object->value.index->bucketCount * 2 + 1);
}

JsonNode **chainLink(JsonNode *object, const JsonNode *member) {
  JsonNode **link = &object->value.index->buckets[bucketOf(*object->value.index, member->keyHash)];
  while (*link && *link != member)
    link = &(*link)->bucketNext;
  return link;
}

size_t positionOf(const JsonNode *container, const JsonNode *child) {
  return static_cast<size_t>(std::find(container->items.begin(), container->items.end(), child) -
                             container->items.begin());
}

// Heap counts dropped in one step per run of nodes from the same heap.
class HeapDrops {
public:
  ~HeapDrops() { flush(); }
  void add(NodeHeap *heap) {
    if (heap != heap_) {
      flush();
      heap_ = heap;
    }
    ++count_;
  }
  void flush() {
    if (heap_ && count_ > 0)
      heap_->drop(count_);
    count_ = 0;
  }

private:
  NodeHeap *heap_ = nullptr;
  int64_t count_ = 0;
};

void freeNode(JsonNode *node, HeapDrops &drops) {
  NodeHeap *heap = node->heap;
  if (!heap) {
    delete node;
    return;
  }
  node->~JsonNode();
  drops.add(heap);
}

// Drops a container's reference to `child`: true when that was the last one. A count of 1 is
// the container's own reference, and no one else can add or drop one at the same time, so the
// atomic decrement can be spared for the nodes that go away.
bool dropLast(JsonNode *child) {
  return child->references.load(std::memory_order_acquire) == 1 ||
         child->references.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

// A child that a view keeps alive becomes a root of its own, without a key.
void setFree(JsonNode *child) {
  child->parent = nullptr;
  child->bucketNext = nullptr;
  child->key.clear();
}

// Frees a node whose count reached zero, and everything below it that only it held. Children are
// visited in order, depth first, which is the order the reader allocated them in: one forward
// sweep through the heap blocks. An explicit stack, so that a tree nested 100,000 deep is freed
// as safely as a flat one.
void freeTree(JsonNode *root, HeapDrops &drops) {
  struct Frame {
    JsonNode *node;
    size_t next;
  };
  std::vector<Frame> open{{root, 0}};
  while (!open.empty()) {
    Frame &frame = open.back();
    JsonNode *node = frame.node;
    if (IsContainer(node->type) && frame.next < node->items.size()) {
      JsonNode *child = node->items[frame.next++];
      if (!dropLast(child))
        setFree(child);
      else if (IsContainer(child->type) && !child->items.empty())
        open.push_back({child, 0});
      else
        freeNode(child, drops);
      continue;
    }
    open.pop_back();
    freeNode(node, drops);
  }
}

// Drops the container's reference to each of its children, freeing those it held last.
void dropChildren(const NodeList &children, HeapDrops &drops) {
  for (JsonNode *child : children) {
    if (!dropLast(child))
      setFree(child);
    else
      freeTree(child, drops);
  }
}

void releaseChild(JsonNode *child) {
  child->parent = nullptr;
  child->bucketNext = nullptr;
  child->key.clear();
  Release(child);
}

// A child list may come from a heap only when its container does: the list must live as long as
// the container, and a heap lives only as long as the nodes made from it.
void adopt(JsonNode *container, JsonNode *child, NodeHeap *heap) {
  child->parent = container;
  container->items.reserveOne(container->heap == heap ? heap : nullptr);
}

} // namespace

void WideText::assign(std::u16string_view text) {
  char16_t *copy = nullptr;
  if (!text.empty()) {
    copy = new char16_t[text.size()];
    std::copy(text.begin(), text.end(), copy);
  }
  clear();
  data_ = copy;
  size_ = static_cast<uint32_t>(text.size());
  owned_ = copy != nullptr;
}

void WideText::takeFrom(WideText &other) {
  clear();
  data_ = std::exchange(other.data_, nullptr);
  size_ = std::exchange(other.size_, 0);
  owned_ = std::exchange(other.owned_, false);
}

void NodeList::reserve(size_t capacity, NodeHeap *heap) {
  if (capacity <= capacity_)
    return;
  auto **grown = heap ? static_cast<JsonNode **>(heap->allocate(capacity * sizeof(JsonNode *)))
                      : new JsonNode *[capacity];
  if (size_ > 0)
    std::memcpy(grown, data_, size_ * sizeof(JsonNode *));
  if (owned_)
    delete[] data_;
  data_ = grown;
  capacity_ = static_cast<uint32_t>(capacity);
  owned_ = heap == nullptr;
}

void NodeList::insert(size_t position, JsonNode *node) {
  reserveOne(nullptr);
  if (position < size_)
    std::memmove(data_ + position + 1, data_ + position, (size_ - position) * sizeof(JsonNode *));
  data_[position] = node;
  ++size_;
}

void NodeList::erase(size_t position) {
  if (position >= size_)
    return;
  std::memmove(data_ + position, data_ + position + 1, (size_ - position - 1) * sizeof(JsonNode *));
  --size_;
}

struct NodeHeap::Block {
  Block *next;
  size_t size;
};

namespace {

// Blocks of finished heaps, kept for the next read. Fresh memory from the system costs a page
// fault per page on first touch, which made a read of a large document several times slower than
// the scan itself; reusing blocks avoids that. At most 64 MB are kept.
class BlockCache {
public:
  ~BlockCache() {
    for (void *block : blocks_)
      ::operator delete(block);
  }
  void *take(size_t size) {
    {
      std::lock_guard lock(mutex_);
      for (size_t i = blocks_.size(); i-- > 0;) {
        if (static_cast<NodeHeap::Block *>(blocks_[i])->size != size)
          continue;
        void *block = blocks_[i];
        blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(i));
        bytes_ -= size;
        return block;
      }
    }
    return ::operator new(size);
  }
  void give(NodeHeap::Block *block) {
    {
      std::lock_guard lock(mutex_);
      if (bytes_ + block->size <= kLimit && blocks_.size() < 256) {
        bytes_ += block->size;
        blocks_.push_back(block);
        return;
      }
    }
    ::operator delete(block);
  }

private:
  static constexpr size_t kLimit = size_t{64} << 20;
  std::mutex mutex_;
  std::vector<void *> blocks_;
  size_t bytes_ = 0;
};

BlockCache &blockCache() {
  static BlockCache cache;
  return cache;
}

// Block sizes come from a short list (64 KB doubling to 1 MB, then whole megabytes), so that
// cached blocks fit the next read.
size_t blockSizeFor(size_t wanted, size_t next) {
  constexpr size_t kMegabyte = size_t{1} << 20;
  if (wanted <= next)
    return next;
  return (wanted + kMegabyte - 1) / kMegabyte * kMegabyte;
}

} // namespace

NodeHeap *NodeHeap::Create() { return new NodeHeap; }

NodeHeap::~NodeHeap() {
  while (blocks_) {
    Block *next = blocks_->next;
    blockCache().give(blocks_);
    blocks_ = next;
  }
}

void *NodeHeap::allocate(size_t bytes) {
  bytes = (bytes + 7) & ~size_t{7};
  if (static_cast<size_t>(end_ - cursor_) < bytes) {
    const size_t size = blockSizeFor(bytes + sizeof(Block), nextBlock_);
    nextBlock_ = std::min<size_t>(nextBlock_ * 2, size_t{1} << 20);
    auto *block = static_cast<Block *>(blockCache().take(size));
    block->next = blocks_;
    block->size = size;
    blocks_ = block;
    cursor_ = reinterpret_cast<char *>(block) + sizeof(Block);
    end_ = reinterpret_cast<char *>(block) + size;
  }
  void *memory = cursor_;
  cursor_ += bytes;
  return memory;
}

char16_t *NodeHeap::copy(std::u16string_view text) {
  auto *units = static_cast<char16_t *>(allocate(text.size() * sizeof(char16_t)));
  std::copy(text.begin(), text.end(), units);
  return units;
}

JsonNode::JsonNode(NodeType nodeType) : type(nodeType) {
  if (IsContainer(type))
    new (&items) NodeList;
  else
    new (&text) WideText;
}

JsonNode::~JsonNode() {
  if (IsContainer(type)) {
    items.~NodeList();
    delete value.index;
  } else {
    text.~WideText();
  }
}

JsonNode *NodeHeap::newNode(NodeType type) {
  auto *node = new (allocate(sizeof(JsonNode))) JsonNode(type);
  node->heap = this;
  if (type == NodeType::Null)
    node->text.borrow(kNullText, 4);
  return node;
}

JsonNode *NewNode(NodeType type) {
  auto *node = new JsonNode(type);
  if (type == NodeType::Null)
    node->text.borrow(kNullText, 4);
  return node;
}

void AddRef(JsonNode *node) { node->references.fetch_add(1, std::memory_order_relaxed); }

void Release(JsonNode *node) {
  if (node->references.fetch_sub(1, std::memory_order_acq_rel) != 1)
    return;
  if (node->parent) {
    // A count that reaches zero while the node is still linked: only the container's link is
    // left. Undoing it drops the container's reference, which frees the node.
    node->references.store(1);
    Unlink(node);
    return;
  }
  HeapDrops drops;
  freeTree(node, drops);
}

void EmptyNode(JsonNode *node) {
  if (!IsContainer(node->type)) {
    node->text.clear();
    node->value.integer = 0;
    return;
  }
  HeapDrops drops;
  dropChildren(node->items, drops);
  node->items.reset();
  delete node->value.index;
  node->value.index = nullptr;
}

void ChangeType(JsonNode *node, NodeType type) {
  EmptyNode(node);
  // Both members of the shared storage are empty now; only the kind of storage may change.
  if (IsContainer(node->type) && !IsContainer(type)) {
    node->items.~NodeList();
    new (&node->text) WideText;
  } else if (!IsContainer(node->type) && IsContainer(type)) {
    node->text.~WideText();
    new (&node->items) NodeList;
  }
  node->type = type;
}

void SetNodeText(JsonNode *node, std::u16string_view text) {
  WideText copy; // made first: the text may be the node's own
  copy.assign(text);
  ChangeType(node, NodeType::String);
  node->text.takeFrom(copy);
}

void SetNodeNull(JsonNode *node) {
  ChangeType(node, NodeType::Null);
  node->text.borrow(kNullText, 4);
}

void SetNodeBool(JsonNode *node, bool value) {
  ChangeType(node, NodeType::Bool);
  node->value.boolean = value ? 1 : 0;
  if (value)
    node->text.borrow(kTrueText, 4);
  else
    node->text.borrow(kFalseText, 5);
}

void SetNodeReal(JsonNode *node, double value) {
  ChangeType(node, NodeType::Real);
  node->value.real = value;
  node->text.assign(RealText(value));
}

void SetNodeInteger(JsonNode *node, int64_t value) {
  ChangeType(node, NodeType::Integer);
  node->value.integer = value;
  node->text.assign(IntegerText(value));
}

void AppendElement(JsonNode *array, JsonNode *child, NodeHeap *heap) {
  adopt(array, child, heap);
  array->items.insert(array->items.size(), child);
}

void InsertElement(JsonNode *array, size_t position, JsonNode *child) {
  adopt(array, child, nullptr);
  array->items.insert(position, child);
}

void ReplaceElement(JsonNode *array, size_t position, JsonNode *child) {
  JsonNode *old = array->items[position];
  child->parent = array;
  array->items[position] = child;
  releaseChild(old);
}

uint32_t KeyHash(std::u16string_view key) {
  // Four units per step: keys are hashed once for every member the reader stores, and a chain
  // of one multiplication per byte was a fifth of the time spent on documents of long keys.
  constexpr uint64_t kMultiplier = 0xFF51AFD7ED558CCDull;
  uint64_t hash = 0x9E3779B97F4A7C15ull ^ key.size();
  const char16_t *units = key.data();
  size_t left = key.size();
  for (; left >= 4; left -= 4, units += 4) {
    uint64_t chunk;
    std::memcpy(&chunk, units, sizeof chunk);
    hash = (hash ^ chunk) * kMultiplier;
    hash ^= hash >> 29;
  }
  if (left > 0) {
    uint64_t chunk = 0;
    std::memcpy(&chunk, units, left * sizeof(char16_t));
    hash = (hash ^ chunk) * kMultiplier;
  }
  hash ^= hash >> 32;
  return static_cast<uint32_t>(hash);
}

JsonNode *FindMember(const JsonNode *object, std::u16string_view key, uint32_t hash) {
  if (object->value.index) {
    for (JsonNode *member = object->value.index->buckets[bucketOf(*object->value.index, hash)];
         member; member = member->bucketNext)
      if (member->keyHash == hash && member->key.view() == key)
        return member;
    return nullptr;
  }
  for (JsonNode *member : object->items)
    if (member->keyHash == hash && member->key.view() == key)
      return member;
  return nullptr;
}

namespace {

void replaceMember(JsonNode *object, JsonNode *old, JsonNode *child) {
  // The key moves to the new node; a key that lies in the old node's heap is copied instead,
  // since that heap may go away with the old node.
  if (old->key.owned() || old->heap == child->heap)
    child->key.takeFrom(old->key);
  else
    child->key.assign(old->key);
  child->keyHash = old->keyHash;
  child->parent = object;
  child->bucketNext = old->bucketNext;
  if (object->value.index)
    *chainLink(object, old) = child;
  object->items[positionOf(object, old)] = child;
  releaseChild(old);
}

void addMember(JsonNode *object, size_t position, uint32_t hash, JsonNode *child, NodeHeap *heap) {
  growIndexFor(object);
  child->keyHash = hash;
  adopt(object, child, heap);
  object->items.insert(position, child);
  if (object->value.index)
    chain(*object->value.index, child);
}

} // namespace

void SetMember(JsonNode *object, std::u16string_view key, uint32_t hash, JsonNode *child) {
  if (JsonNode *old = FindMember(object, key, hash))
    return replaceMember(object, old, child);
  child->key.assign(key);
  addMember(object, object->items.size(), hash, child, nullptr);
}

void SetMemberFromHeap(JsonNode *object, std::u16string_view key, JsonNode *child, NodeHeap *heap) {
  const uint32_t hash = KeyHash(key);
  if (JsonNode *old = FindMember(object, key, hash))
    return replaceMember(object, old, child);
  child->key.borrow(key.data(), key.size());
  addMember(object, object->items.size(), hash, child, heap);
}

void InsertMemberAt(JsonNode *object, size_t position, std::u16string_view key, JsonNode *child) {
  const uint32_t hash = KeyHash(key);
  if (JsonNode *old = FindMember(object, key, hash))
    return replaceMember(object, old, child);
  child->key.assign(key);
  addMember(object, position, hash, child, nullptr);
}

void Unlink(JsonNode *node) {
  JsonNode *container = node->parent;
  if (!container)
    return;
  if (container->value.index)
    *chainLink(container, node) = node->bucketNext;
  container->items.erase(positionOf(container, node));
  releaseChild(node);
}

JsonNode *DeepCopy(const JsonNode *source) {
  auto copyScalar = [](const JsonNode *from) {
    JsonNode *to = NewNode(from->type);
    switch (from->type) {
    case NodeType::Real:
      to->value.real = from->value.real;
      to->text.assign(RealText(from->value.real));
      break;
    case NodeType::Integer:
      to->value.integer = from->value.integer;
      to->text.assign(IntegerText(from->value.integer));
      break;
    case NodeType::Bool:
      SetNodeBool(to, from->value.boolean != 0);
      break;
    case NodeType::String:
      to->text.assign(from->text);
      break;
    default:
      break;
    }
    return to;
  };
  // Pairs of (original, copy) whose children are still to be copied; again no recursion.
  std::vector<std::pair<const JsonNode *, JsonNode *>> pending;
  JsonNode *root = copyScalar(source);
  if (IsContainer(source->type))
    pending.emplace_back(source, root);
  while (!pending.empty()) {
    const auto [from, to] = pending.back();
    pending.pop_back();
    to->items.reserve(from->items.size(), nullptr);
    for (const JsonNode *child : from->items) {
      JsonNode *copy = copyScalar(child);
      if (from->type == NodeType::Object)
        SetMember(to, child->key, child->keyHash, copy);
      else
        AppendElement(to, copy);
      if (IsContainer(child->type) && !child->items.empty())
        pending.emplace_back(child, copy);
    }
  }
  return root;
}

} // namespace telvaro::json
