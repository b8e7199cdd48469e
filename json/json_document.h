// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace telvaro {

namespace json {
struct JsonNode;
}

// An opaque name of one node of a tree, as RootHandle gives it and AttachRoot and the Sort
// comparer take it. A null handle names no node.
using JsonHandle = void *;

// The comparison that Sort orders by: negative when `a` goes before `b`, positive when after, zero
// when either order will do. `argument` is Sort's argument, passed through. The comparer can look
// at a node by attaching its handle to a document of its own (AttachRoot).
using JsonComparer = std::function<int32_t(JsonHandle a, JsonHandle b, void *argument)>;

// The system's JSON document: a tree of reference-counted nodes addressed by a small path
// language, read from and written to JSON text.
//
// Texts in and out are code page 936 bytes; the operations ending in W take and give UTF-16
// instead. Every text ends at its first zero. Paths: "a.b[2]" is member b of member a, then its
// element 2 (or, on an object, its member at position 2); a backslash makes the next ".", "[",
// "]" or backslash part of a name. Reading operations stop at the first step that does not match;
// writing operations create what is missing (a name step turns a non-object into an object, an
// index step a non-array into an array padded with nulls).
//
// A document holds one reference to its root node, or none. Documents returned by GetMember,
// GetElement, At, Parent and GetChildren are views: they share the nodes of this tree, and a
// change made through them changes it. Copy (and copying the C++ object) shares the root as well.
// Operations that take another document as a value insert a deep copy of its root.
//
// Nothing throws; failures are values (false, an empty text, 0, an empty document, a parse code).
// One document and its tree are used from one thread at a time; only reference counts are atomic.
class JsonDocument {
public:
  JsonDocument() = default;
  ~JsonDocument(); // Destroy
  JsonDocument(const JsonDocument &other);
  JsonDocument &operator=(const JsonDocument &other);
  JsonDocument(JsonDocument &&other) noexcept;
  JsonDocument &operator=(JsonDocument &&other) noexcept;

  // Releases the root. The C++ object itself ends with its scope, so Destroy leaves it without a
  // root, like Clear.
  void Destroy();
  // A document sharing this one's root.
  JsonDocument Copy() const;
  // Replaces the root by a new empty object and, given a text, parses it into that object as
  // Parse does. Without a text the outputs are left alone and the result is true.
  bool New(std::optional<std::string_view> text = std::nullopt, bool decodeEscapes = false,
           bool skipOutsideText = false, int32_t *error = nullptr, int32_t *position = nullptr);
  bool NewW(std::optional<std::u16string_view> text = std::nullopt, bool decodeEscapes = false,
            bool skipOutsideText = false, int32_t *error = nullptr, int32_t *position = nullptr);
  void Clear();
  JsonHandle RootHandle() const;
  // Makes the named node the root (one more reference to it); a null handle changes nothing.
  void AttachRoot(JsonHandle handle);
  JsonDocument NewObject() const;
  JsonDocument NewArray() const;
  JsonDocument NewNull() const;
  JsonDocument NewBool(bool value) const;
  JsonDocument NewStringW(std::u16string_view value) const;
  JsonDocument NewString(std::string_view value) const;
  JsonDocument NewReal(double value) const;
  JsonDocument NewInt64(int64_t value) const;
  // Parses JSON text into the root (an empty object is made first when there is none). `error`
  // gets 0 or the failure code (-2 empty text, -3 no memory, -4 structure, -5 unclosed container,
  // -6 bad value, -7 unclosed string), `position` 0 or where the failure was found. An empty text
  // changes nothing; any other failure leaves the root empty.
  bool ParseW(std::u16string_view text, bool decodeEscapes = false, bool skipOutsideText = false,
              int32_t *error = nullptr, int32_t *position = nullptr);
  bool Parse(std::string_view text, bool decodeEscapes = false, bool skipOutsideText = false,
             int32_t *error = nullptr, int32_t *position = nullptr);
  // The node at the path as JSON text; `escape` is on unless given; `capacity` is the first size
  // of the output buffer in bytes (1024 when not positive). Empty when the path leads nowhere.
  std::u16string ToTextW(std::u16string_view path = {}, bool pretty = false,
                         std::optional<bool> escape = std::nullopt, int32_t capacity = 0) const;
  std::string ToText(std::string_view path = {}, bool pretty = false,
                     std::optional<bool> escape = std::nullopt, int32_t capacity = 0) const;
  // 0 null, 1 real, 2 integer, 3 bool, 4 string, 5 array, 6 object, -1 no node.
  int32_t TypeOf(std::string_view path = {}) const;
  int32_t TypeOfW(std::u16string_view path = {}) const;
  JsonDocument Parent(std::string_view path = {}) const;
  JsonDocument ParentW(std::u16string_view path = {}) const;
  int32_t Count(std::string_view path = {}) const;
  int32_t CountW(std::u16string_view path = {}) const;
  // Takes this view's node out of the container that holds it; the view keeps the node.
  bool Detach();
  bool RemoveMemberW(std::u16string_view path, std::u16string_view key);
  bool RemoveMember(std::string_view path, std::string_view key);
  bool RemoveElement(std::string_view path, int32_t index);
  bool RemoveElementW(std::u16string_view path, int32_t index);
  // Empties the node but keeps its type.
  bool ClearNode(std::string_view path = {});
  bool ClearNodeW(std::u16string_view path = {});
  bool SetMember(std::string_view path, std::string_view key, const JsonDocument &value);
  bool SetMemberW(std::u16string_view path, std::u16string_view key, const JsonDocument &value);
  JsonDocument GetMember(std::string_view path, std::string_view key) const;
  JsonDocument GetMemberW(std::u16string_view path, std::u16string_view key) const;
  std::u16string KeyOfW(std::u16string_view path = {}) const;
  std::string KeyOf(std::string_view path = {}) const;
  bool Append(std::string_view path, const JsonDocument &value);
  bool AppendW(std::u16string_view path, const JsonDocument &value);
  bool Insert(std::string_view path, int32_t index, const JsonDocument &value);
  bool InsertW(std::u16string_view path, int32_t index, const JsonDocument &value);
  JsonDocument GetElement(std::string_view path, int32_t index) const;
  JsonDocument GetElementW(std::u16string_view path, int32_t index) const;
  // Replaces the element at `index` of the array at the path with a copy of the value, or pads
  // the array with nulls up to `index` and appends the copy. A missing path is created as an
  // empty array; a node of another type is refused (false) and left as it is.
  bool SetElement(std::string_view path, int32_t index, const JsonDocument &value);
  bool SetElementW(std::u16string_view path, int32_t index, const JsonDocument &value);
  // True when every step of a non-empty path resolves.
  bool ExistsW(std::u16string_view path) const;
  bool Exists(std::string_view path) const;
  JsonDocument At(std::string_view path = {});
  JsonDocument AtW(std::u16string_view path = {});
  bool MakeObject(std::string_view path = {});
  bool MakeObjectW(std::u16string_view path = {});
  bool MakeArray(std::string_view path = {});
  bool MakeArrayW(std::u16string_view path = {});
  bool SetText(std::string_view path, std::string_view value);
  bool SetTextW(std::u16string_view path, std::u16string_view value);
  bool SetNullW(std::u16string_view path = {});
  bool SetNull(std::string_view path = {});
  bool SetBoolW(std::u16string_view path, bool value);
  bool SetBool(std::string_view path, bool value);
  bool SetRealW(std::u16string_view path, double value);
  bool SetReal(std::string_view path, double value);
  bool SetInt64W(std::u16string_view path, int64_t value);
  bool SetInt64(std::string_view path, int64_t value);
  bool SetIntW(std::u16string_view path, int32_t value);
  bool SetInt(std::string_view path, int32_t value);
  // The text form of null, a bool or a number; empty for anything else.
  std::string GetValueText(std::string_view path = {}) const;
  std::u16string GetValueTextW(std::u16string_view path = {}) const;
  // A string's content, or the text form of a number or bool; empty for anything else.
  std::string GetText(std::string_view path = {}) const;
  std::u16string GetTextW(std::u16string_view path = {}) const;
  bool GetBoolW(std::u16string_view path = {}) const;
  bool GetBool(std::string_view path = {}) const;
  double GetRealW(std::u16string_view path = {}) const;
  double GetReal(std::string_view path = {}) const;
  int64_t GetInt64W(std::u16string_view path = {}) const;
  int64_t GetInt64(std::string_view path = {}) const;
  int32_t GetIntW(std::u16string_view path = {}) const;
  int32_t GetInt(std::string_view path = {}) const;
  // Keys of the object in member order (into `keys` when given); the count, 0 for a non-object.
  int32_t GetKeysW(std::u16string_view path, std::vector<std::u16string> *keys) const;
  int32_t GetKeys(std::string_view path, std::vector<std::string> *keys) const;
  // Views of the members or elements in order (into `children` when given); the count.
  int32_t GetChildrenW(std::u16string_view path, std::vector<JsonDocument> *children) const;
  int32_t GetChildren(std::string_view path, std::vector<JsonDocument> *children) const;
  JsonDocument CloneW(std::u16string_view path = {});
  JsonDocument Clone(std::string_view path = {});
  // Orders an object's members by key: code unit order, or with ASCII letters folded to upper
  // case when `ignoreCase`. False for anything but an object.
  bool SortKeysW(std::u16string_view path, bool descending = false, bool ignoreCase = false);
  bool SortKeys(std::string_view path, bool descending = false, bool ignoreCase = false);
  // Orders an array's elements or an object's members by the comparer (stable).
  bool SortW(std::u16string_view path, JsonComparer comparer, void *argument = nullptr);
  bool Sort(std::string_view path, JsonComparer comparer, void *argument = nullptr);
  // Parses the text as an object and merges it into the object at the path: members that are
  // objects on both sides merge member by member, other members present on both sides are
  // replaced, members only in the text are added when `addMissing`. A missing path is created as
  // an empty object; a node of another type, or a text that is not an object, is refused (false)
  // and changes nothing.
  bool MergeTextW(std::u16string_view path, std::u16string_view text, bool decodeEscapes = false,
                  bool addMissing = true);
  bool MergeText(std::string_view path, std::string_view text, bool decodeEscapes = false,
                 bool addMissing = true);
  bool MergeObject(std::string_view path, const JsonDocument &object);
  bool ConcatArray(std::string_view path, const JsonDocument &array);
  // Sets the key to a copy of the value; a new key goes to `position` of the member order.
  bool InsertMemberW(std::u16string_view path, int32_t position, std::u16string_view key,
                     const JsonDocument &value);
  bool InsertMember(std::string_view path, int32_t position, std::string_view key,
                    const JsonDocument &value);

  // The W operations under the plain names as well, for callers holding UTF-16 texts. Templates,
  // so that a call such as ToText({}, true) still picks the code page 936 form.
  template <typename T>
  static constexpr bool kWide = std::convertible_to<const T &, std::u16string_view> &&
                                !std::convertible_to<const T &, std::string_view>;

  template <typename T>
  requires kWide<T>
  bool New(const T &text, bool decodeEscapes = false, bool skipOutsideText = false,
           int32_t *error = nullptr, int32_t *position = nullptr) {
    return NewW(std::u16string_view(text), decodeEscapes, skipOutsideText, error, position);
  }
  template <typename T>
  requires kWide<T> JsonDocument NewString(const T &value)
  const { return NewStringW(value); }
  template <typename T>
  requires kWide<T>
  bool Parse(const T &text, bool decodeEscapes = false, bool skipOutsideText = false,
             int32_t *error = nullptr, int32_t *position = nullptr) {
    return ParseW(text, decodeEscapes, skipOutsideText, error, position);
  }
  template <typename T>
  requires kWide<T> std::u16string ToText(const T &path, bool pretty = false,
                                          std::optional<bool> escape = std::nullopt,
                                          int32_t capacity = 0)
  const { return ToTextW(path, pretty, escape, capacity); }
  template <typename T>
  requires kWide<T> int32_t TypeOf(const T &path)
  const { return TypeOfW(path); }
  template <typename T>
  requires kWide<T> JsonDocument Parent(const T &path)
  const { return ParentW(path); }
  template <typename T>
  requires kWide<T> int32_t Count(const T &path)
  const { return CountW(path); }
  template <typename T, typename K>
  requires kWide<T> && kWide<K>
  bool RemoveMember(const T &path, const K &key) { return RemoveMemberW(path, key); }
  template <typename T>
  requires kWide<T>
  bool RemoveElement(const T &path, int32_t index) { return RemoveElementW(path, index); }
  template <typename T>
  requires kWide<T>
  bool ClearNode(const T &path) { return ClearNodeW(path); }
  template <typename T, typename K>
  requires kWide<T> && kWide<K>
  bool SetMember(const T &path, const K &key, const JsonDocument &value) {
    return SetMemberW(path, key, value);
  }
  template <typename T, typename K>
  requires kWide<T> && kWide<K> JsonDocument GetMember(const T &path, const K &key)
  const { return GetMemberW(path, key); }
  template <typename T>
  requires kWide<T> std::u16string KeyOf(const T &path)
  const { return KeyOfW(path); }
  template <typename T>
  requires kWide<T>
  bool Append(const T &path, const JsonDocument &value) { return AppendW(path, value); }
  template <typename T>
  requires kWide<T>
  bool Insert(const T &path, int32_t index, const JsonDocument &value) {
    return InsertW(path, index, value);
  }
  template <typename T>
  requires kWide<T> JsonDocument GetElement(const T &path, int32_t index)
  const { return GetElementW(path, index); }
  template <typename T>
  requires kWide<T>
  bool SetElement(const T &path, int32_t index, const JsonDocument &value) {
    return SetElementW(path, index, value);
  }
  template <typename T>
  requires kWide<T>
  bool Exists(const T &path) const { return ExistsW(path); }
  template <typename T>
  requires kWide<T> JsonDocument At(const T &path) { return AtW(path); }
  template <typename T>
  requires kWide<T>
  bool MakeObject(const T &path) { return MakeObjectW(path); }
  template <typename T>
  requires kWide<T>
  bool MakeArray(const T &path) { return MakeArrayW(path); }
  template <typename T, typename V>
  requires kWide<T> && kWide<V>
  bool SetText(const T &path, const V &value) { return SetTextW(path, value); }
  template <typename T>
  requires kWide<T>
  bool SetNull(const T &path) { return SetNullW(path); }
  template <typename T>
  requires kWide<T>
  bool SetBool(const T &path, bool value) { return SetBoolW(path, value); }
  template <typename T>
  requires kWide<T>
  bool SetReal(const T &path, double value) { return SetRealW(path, value); }
  template <typename T>
  requires kWide<T>
  bool SetInt64(const T &path, int64_t value) { return SetInt64W(path, value); }
  template <typename T>
  requires kWide<T>
  bool SetInt(const T &path, int32_t value) { return SetIntW(path, value); }
  template <typename T>
  requires kWide<T> std::u16string GetValueText(const T &path)
  const { return GetValueTextW(path); }
  template <typename T>
  requires kWide<T> std::u16string GetText(const T &path)
  const { return GetTextW(path); }
  template <typename T>
  requires kWide<T>
  bool GetBool(const T &path) const { return GetBoolW(path); }
  template <typename T>
  requires kWide<T>
  double GetReal(const T &path) const { return GetRealW(path); }
  template <typename T>
  requires kWide<T> int64_t GetInt64(const T &path)
  const { return GetInt64W(path); }
  template <typename T>
  requires kWide<T> int32_t GetInt(const T &path)
  const { return GetIntW(path); }
  template <typename T>
  requires kWide<T> int32_t GetKeys(const T &path, std::vector<std::u16string> *keys)
  const { return GetKeysW(path, keys); }
  template <typename T>
  requires kWide<T> int32_t GetChildren(const T &path, std::vector<JsonDocument> *children)
  const { return GetChildrenW(path, children); }
  template <typename T>
  requires kWide<T> JsonDocument Clone(const T &path) { return CloneW(path); }
  template <typename T>
  requires kWide<T>
  bool SortKeys(const T &path, bool descending = false, bool ignoreCase = false) {
    return SortKeysW(path, descending, ignoreCase);
  }
  template <typename T>
  requires kWide<T>
  bool Sort(const T &path, JsonComparer comparer, void *argument = nullptr) {
    return SortW(path, std::move(comparer), argument);
  }
  template <typename T, typename V>
  requires kWide<T> && kWide<V>
  bool MergeText(const T &path, const V &text, bool decodeEscapes = false, bool addMissing = true) {
    return MergeTextW(path, text, decodeEscapes, addMissing);
  }
  template <typename T, typename K>
  requires kWide<T> && kWide<K>
  bool InsertMember(const T &path, int32_t position, const K &key, const JsonDocument &value) {
    return InsertMemberW(path, position, key, value);
  }

private:
  explicit JsonDocument(json::JsonNode *root) : root_(root) {}

  json::JsonNode *root_ = nullptr;
};

} // namespace telvaro
