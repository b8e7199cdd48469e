#include "json/json_node.h"

#include "json/json_text.h"

#include <algorithm>
#include <utility>

namespace telvaro::json {

namespace {

// Objects are searched along their member order up to this many members; the hash chains are
// built when the object grows past it, with room for the members it holds at that moment.
constexpr size_t kLinearMembers = 8;
constexpr size_t kInitialBuckets = 11;
constexpr float kLoadFactor = 0.75f;

size_t thresholdFor(size_t buckets) { return static_cast<size_t>(buckets * kLoadFactor); }

size_t bucketOf(const MemberIndex& index, uint32_t hash) {
  return (hash & 0x7FFFFFFFu) % index.buckets.size();
}

void chain(MemberIndex& index, JsonNode* member) {
  JsonNode*& head = index.buckets[bucketOf(index, member->keyHash)];
  member->bucketNext = head;
  head = member;
}

void rebuildIndex(JsonNode* object, size_t bucketCount) {
  auto index = std::make_unique<MemberIndex>();
  index->buckets.assign(bucketCount, nullptr);
  index->threshold = thresholdFor(bucketCount);
  for (JsonNode* member : object->items)
    chain(*index, member);
  object->index = std::move(index);
}

// Makes room for one more member: builds the chains when the object outgrows the linear search,
// and doubles them (2n + 1 buckets) when they are full.
void growIndexFor(JsonNode* object) {
  const size_t count = object->items.size();
  if (!object->index) {
    if (count < kLinearMembers)
      return;
    size_t buckets = kInitialBuckets;
    while (count + 1 > thresholdFor(buckets))
      buckets = buckets * 2 + 1;
    rebuildIndex(object, buckets);
    return;
  }
  if (count >= object->index->threshold)
    rebuildIndex(object, object->index->buckets.size() * 2 + 1);
}

void unchain(JsonNode* object, JsonNode* member) {
  if (!object->index)
    return;
  JsonNode** link = &object->index->buckets[bucketOf(*object->index, member->keyHash)];
  while (*link && *link != member)
    link = &(*link)->bucketNext;
  if (*link)
    *link = member->bucketNext;
  member->bucketNext = nullptr;
}

void replaceInChain(JsonNode* object, JsonNode* old, JsonNode* replacement) {
  replacement->bucketNext = old->bucketNext;
  old->bucketNext = nullptr;
  if (!object->index)
    return;
  JsonNode** link = &object->index->buckets[bucketOf(*object->index, old->keyHash)];
  while (*link && *link != old)
    link = &(*link)->bucketNext;
  if (*link)
    *link = replacement;
}

// Frees a node whose count reached zero, and every child that the node held last. A worklist
// instead of recursion, so that a tree nested 100,000 deep is freed as safely as a flat one.
void destroy(JsonNode* node) {
  std::vector<JsonNode*> pending{node};
  while (!pending.empty()) {
    JsonNode* current = pending.back();
    pending.pop_back();
    for (JsonNode* child : current->items) {
      // A child that a view keeps alive becomes a root of its own, without a key.
      child->parent = nullptr;
      child->bucketNext = nullptr;
      if (child->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        pending.push_back(child);
      else
        child->key.clear();
    }
    delete current;
  }
}

// Element lists start with room for eight and grow to 2n + 1.
constexpr size_t kInitialCapacity = 8;

void adopt(JsonNode* container, JsonNode* child) {
  child->parent = container;
  auto& items = container->items;
  if (items.size() == items.capacity())
    items.reserve(items.empty() ? kInitialCapacity : items.size() * 2 + 1);
}

void releaseChild(JsonNode* child) {
  child->parent = nullptr;
  child->bucketNext = nullptr;
  child->key.clear();
  Release(child);
}

} // namespace

JsonNode* NewNode(NodeType type) {
  auto* node = new JsonNode;
  node->type = type;
  if (type == NodeType::Null)
    node->text = u"null";
  return node;
}

void AddRef(JsonNode* node) { node->references.fetch_add(1, std::memory_order_relaxed); }

void Release(JsonNode* node) {
  if (node->references.fetch_sub(1, std::memory_order_acq_rel) != 1)
    return;
  if (node->parent) {
    // A count that reaches zero while the node is still linked: only the container's link is
    // left. Undoing it drops the container's reference, which frees the node.
    node->references.store(1);
    Unlink(node);
    return;
  }
  destroy(node);
}

void EmptyNode(JsonNode* node) {
  std::vector<JsonNode*> children = std::move(node->items);
  node->items.clear();
  node->index.reset();
  for (JsonNode* child : children)
    releaseChild(child);
  std::u16string().swap(node->text);
  node->value.integer = 0;
}

void ChangeType(JsonNode* node, NodeType type) {
  EmptyNode(node);
  node->type = type;
}

void SetNodeText(JsonNode* node, std::u16string_view text) {
  ChangeType(node, NodeType::String);
  node->text.assign(text);
}

void SetNodeNull(JsonNode* node) {
  ChangeType(node, NodeType::Null);
  node->text = u"null";
}

void SetNodeBool(JsonNode* node, bool value) {
  ChangeType(node, NodeType::Bool);
  node->value.boolean = value ? 1 : 0;
  node->text = value ? u"true" : u"false";
}

void SetNodeReal(JsonNode* node, double value) {
  ChangeType(node, NodeType::Real);
  node->value.real = value;
  node->text = RealText(value);
}

void SetNodeInteger(JsonNode* node, int64_t value) {
  ChangeType(node, NodeType::Integer);
  node->value.integer = value;
  node->text = IntegerText(value);
}

void AppendElement(JsonNode* array, JsonNode* child) {
  adopt(array, child);
  array->items.push_back(child);
}

void InsertElement(JsonNode* array, size_t position, JsonNode* child) {
  adopt(array, child);
  array->items.insert(array->items.begin() + static_cast<std::ptrdiff_t>(position), child);
}

void ReplaceElement(JsonNode* array, size_t position, JsonNode* child) {
  JsonNode* old = array->items[position];
  child->parent = array;
  array->items[position] = child;
  releaseChild(old);
}

uint32_t KeyHash(std::u16string_view key) {
  // h = h * 31 + byte over the key's UTF-16LE bytes, last byte first.
  uint32_t hash = 0;
  for (size_t i = key.size(); i-- > 0;) {
    hash = hash * 31u + static_cast<uint32_t>(key[i] >> 8);
    hash = hash * 31u + static_cast<uint32_t>(key[i] & 0xFF);
  }
  return hash;
}

JsonNode* FindMember(const JsonNode* object, std::u16string_view key, uint32_t hash) {
  if (object->index) {
    for (JsonNode* member = object->index->buckets[bucketOf(*object->index, hash)]; member;
         member = member->bucketNext)
      if (member->keyHash == hash && member->key == key)
        return member;
    return nullptr;
  }
  for (JsonNode* member : object->items)
    if (member->keyHash == hash && member->key == key)
      return member;
  return nullptr;
}

namespace {

void replaceMember(JsonNode* object, JsonNode* old, JsonNode* child) {
  child->key = std::move(old->key);
  child->keyHash = old->keyHash;
  child->parent = object;
  replaceInChain(object, old, child);
  const auto slot = std::find(object->items.begin(), object->items.end(), old);
  *slot = child;
  releaseChild(old);
}

void addMember(JsonNode* object, size_t position, std::u16string_view key, uint32_t hash,
               JsonNode* child) {
  growIndexFor(object);
  child->key.assign(key);
  child->keyHash = hash;
  adopt(object, child);
  object->items.insert(object->items.begin() + static_cast<std::ptrdiff_t>(position), child);
  if (object->index)
    chain(*object->index, child);
}

} // namespace

void SetMember(JsonNode* object, std::u16string_view key, uint32_t hash, JsonNode* child) {
  if (JsonNode* old = FindMember(object, key, hash))
    return replaceMember(object, old, child);
  addMember(object, object->items.size(), key, hash, child);
}

void InsertMemberAt(JsonNode* object, size_t position, std::u16string_view key, JsonNode* child) {
  const uint32_t hash = KeyHash(key);
  if (JsonNode* old = FindMember(object, key, hash))
    return replaceMember(object, old, child);
  addMember(object, position, key, hash, child);
}

int64_t PositionInParent(const JsonNode* node) {
  if (!node->parent)
    return -1;
  const auto& items = node->parent->items;
  const auto found = std::find(items.begin(), items.end(), node);
  return found == items.end() ? -1 : found - items.begin();
}

void Unlink(JsonNode* node) {
  JsonNode* container = node->parent;
  if (!container)
    return;
  if (container->type == NodeType::Object)
    unchain(container, node);
  auto& items = container->items;
  const auto found = std::find(items.begin(), items.end(), node);
  if (found != items.end())
    items.erase(found);
  releaseChild(node);
}

JsonNode* DeepCopy(const JsonNode* source) {
  // Pairs of (original, copy) whose children are still to be copied; again no recursion.
  std::vector<std::pair<const JsonNode*, JsonNode*>> pending;
  auto copyScalar = [](const JsonNode* from) {
    JsonNode* to = NewNode(from->type);
    switch (from->type) {
    case NodeType::Real:
      to->value.real = from->value.real;
      to->text = RealText(from->value.real);
      break;
    case NodeType::Integer:
      to->value.integer = from->value.integer;
      to->text = IntegerText(from->value.integer);
      break;
    case NodeType::Bool:
      to->value.boolean = from->value.boolean;
      to->text = from->value.boolean ? u"true" : u"false";
      break;
    case NodeType::String:
      to->text = from->text;
      break;
    default:
      break;
    }
    return to;
  };
  JsonNode* root = copyScalar(source);
  pending.emplace_back(source, root);
  while (!pending.empty()) {
    const auto [from, to] = pending.back();
    pending.pop_back();
    to->items.reserve(from->items.size());
    for (const JsonNode* child : from->items) {
      JsonNode* copy = copyScalar(child);
      if (from->type == NodeType::Object)
        SetMember(to, child->key, child->keyHash, copy);
      else
        AppendElement(to, copy);
      if (!child->items.empty())
        pending.emplace_back(child, copy);
    }
  }
  return root;
}

} // namespace telvaro::json
