// SPDX-License-Identifier: GPL-3.0-or-later
#include "json/json_writer.h"

#include "json/json_text.h"

#include <vector>

namespace telvaro::json {

namespace {

// The escape written after the backslash for each unit below 0x80, or zero for none.
struct EscapeTable {
  char16_t escapes[128] = {};
  constexpr EscapeTable() {
    escapes[u'\\'] = '\\';
    escapes[u'/'] = '/';
    escapes[u'"'] = '"';
    escapes[u'\b'] = 'b';
    escapes[u'\t'] = 't';
    escapes[u'\n'] = 'n';
    escapes[u'\r'] = 'r';
    escapes[u'\f'] = 'f';
  }
};
constexpr EscapeTable kEscapes;

// Appends to UTF-16 output.
struct WideOut {
  std::u16string text;
  void put(char16_t unit) { text += unit; }
  void put(std::u16string_view ascii) { text += ascii; }
  void putRepeated(size_t count, char16_t unit) { text.append(count, unit); }
  void putString(std::u16string_view units, bool escape) {
    if (!escape) {
      text += units;
      return;
    }
    size_t plain = 0; // start of the run of units written as they are
    for (size_t i = 0; i < units.size(); ++i) {
      const char16_t unit = units[i];
      if (unit >= 0x80 || kEscapes.escapes[unit] == 0)
        continue;
      text.append(units.data() + plain, i - plain);
      text += u'\\';
      text += kEscapes.escapes[unit];
      plain = i + 1;
    }
    text.append(units.data() + plain, units.size() - plain);
  }
};

// Appends straight to code page 936 output: strings and keys are converted as they are written,
// so the finished text needs no second pass.
struct Cp936Out {
  std::string text;
  void put(char16_t unit) { text += static_cast<char>(unit); }
  void put(std::u16string_view ascii) {
    const size_t start = text.size();
    text.resize(start + ascii.size());
    for (size_t i = 0; i < ascii.size(); ++i)
      text[start + i] = static_cast<char>(ascii[i]);
  }
  void putRepeated(size_t count, char16_t unit) { text.append(count, static_cast<char>(unit)); }
  void putString(std::u16string_view units, bool escape) {
    AppendCp936(text, units, escape ? kEscapes.escapes : nullptr);
  }
};

template <typename Out> class Writer {
public:
  Writer(bool pretty, bool escape, size_t capacity) : pretty_(pretty), escape_(escape) {
    out_.text.reserve(capacity / sizeof(typename decltype(Out::text)::value_type));
  }

  auto write(const JsonNode *root) {
    // Open containers with the index of the next child to write; no recursion, so the depth of
    // a tree never endangers the stack.
    struct Frame {
      const JsonNode *node;
      size_t next;
      size_t depth;
    };
    std::vector<Frame> open;
    auto begin = [&](const JsonNode *node, size_t depth) {
      if (node->type == NodeType::Array) {
        out_.put(u'[');
        open.push_back({node, 0, depth});
      } else if (node->type == NodeType::Object) {
        out_.put(u'{');
        if (pretty_)
          out_.put(u"\r\n");
        open.push_back({node, 0, depth});
      } else {
        scalar(node);
      }
    };
    begin(root, 0);
    while (!open.empty()) {
      Frame &frame = open.back();
      const JsonNode *node = frame.node;
      const size_t depth = frame.depth;
      const size_t index = frame.next++;
      const bool object = node->type == NodeType::Object;
      if (index >= node->items.size()) {
        open.pop_back();
        if (object) {
          if (pretty_ && index > 0)
            out_.put(u"\r\n");
          if (pretty_)
            out_.putRepeated(depth, u'\t');
          out_.put(u'}');
        } else {
          out_.put(u']');
        }
        continue;
      }
      const JsonNode *child = node->items[index];
      if (index > 0) {
        out_.put(u',');
        if (object && pretty_)
          out_.put(u"\r\n");
      }
      if (object) {
        if (pretty_)
          out_.putRepeated(depth + 1, u'\t');
        quoted(child->key.view());
        out_.put(u':');
      }
      begin(child, depth + 1);
    }
    return std::move(out_.text);
  }

private:
  void scalar(const JsonNode *node) {
    switch (node->type) {
    case NodeType::Null:
      out_.put(u"null");
      return;
    case NodeType::Bool:
      out_.put(node->value.boolean ? u"true" : u"false");
      return;
    case NodeType::Real:
    case NodeType::Integer:
      // A number emptied by ClearNode has no text form left; 0 keeps the output readable.
      // Number texts are ASCII: the reader accepts nothing else in a number.
      if (node->text.empty())
        out_.put(u'0');
      else
        out_.put(node->text.view());
      return;
    case NodeType::String:
      quoted(node->text.view());
      return;
    default:
      return;
    }
  }

  void quoted(std::u16string_view text) {
    out_.put(u'"');
    out_.putString(text, escape_);
    out_.put(u'"');
  }

  bool pretty_;
  bool escape_;
  Out out_;
};

} // namespace

std::u16string WriteJson(const JsonNode *node, bool pretty, bool escape, size_t capacity) {
  return Writer<WideOut>(pretty, escape, capacity).write(node);
}

std::string WriteJsonCp936(const JsonNode *node, bool pretty, bool escape, size_t capacity) {
  return Writer<Cp936Out>(pretty, escape, capacity).write(node);
}

} // namespace telvaro::json
