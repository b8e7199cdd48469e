#include "json/json_writer.h"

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

class Writer {
public:
  Writer(bool pretty, bool escape, size_t capacity) : pretty_(pretty), escape_(escape) {
    out_.reserve(capacity / sizeof(char16_t));
  }

  std::u16string write(const JsonNode *root) {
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
        out_ += u'[';
        open.push_back({node, 0, depth});
      } else if (node->type == NodeType::Object) {
        out_ += u'{';
        if (pretty_)
          out_ += u"\r\n";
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
            out_ += u"\r\n";
          if (pretty_)
            out_.append(depth, u'\t');
          out_ += u'}';
        } else {
          out_ += u']';
        }
        continue;
      }
      const JsonNode *child = node->items[index];
      if (index > 0) {
        out_ += u',';
        if (object && pretty_)
          out_ += u"\r\n";
      }
      if (object) {
        if (pretty_)
          out_.append(depth + 1, u'\t');
        quoted(child->key.view());
        out_ += u':';
      }
      begin(child, depth + 1);
    }
    return std::move(out_);
  }

private:
  void scalar(const JsonNode *node) {
    switch (node->type) {
    case NodeType::Null:
      out_ += u"null";
      return;
    case NodeType::Bool:
      out_ += node->value.boolean ? u"true" : u"false";
      return;
    case NodeType::Real:
    case NodeType::Integer:
      // A number emptied by ClearNode has no text form left; 0 keeps the output readable.
      if (node->text.empty())
        out_ += u'0';
      else
        out_ += node->text.view();
      return;
    case NodeType::String:
      quoted(node->text.view());
      return;
    default:
      return;
    }
  }

  void quoted(std::u16string_view text) {
    out_ += u'"';
    if (!escape_) {
      out_ += text;
    } else {
      const char16_t *units = text.data();
      const size_t size = text.size();
      size_t plain = 0; // start of the run of units written as they are
      for (size_t i = 0; i < size; ++i) {
        const char16_t unit = units[i];
        if (unit >= 0x80 || kEscapes.escapes[unit] == 0)
          continue;
        out_.append(units + plain, i - plain);
        out_ += u'\\';
        out_ += kEscapes.escapes[unit];
        plain = i + 1;
      }
      out_.append(units + plain, size - plain);
    }
    out_ += u'"';
  }

  bool pretty_;
  bool escape_;
  std::u16string out_;
};

} // namespace

std::u16string WriteJson(const JsonNode *node, bool pretty, bool escape, size_t capacity) {
  return Writer(pretty, escape, capacity).write(node);
}

} // namespace telvaro::json
