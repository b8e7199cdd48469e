// SPDX-License-Identifier: GPL-3.0-or-later
#include "json/json_reader.h"

#include "json/json_text.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace telvaro::json {

namespace {

enum class State { ExpectKey = 1, ExpectValue = 2, AfterChild = 3 };

constexpr size_t kNone = std::numeric_limits<size_t>::max();
constexpr size_t kInitialStack = 1024;
constexpr std::u16string_view kNullToken = u"null";
constexpr std::u16string_view kTrueToken = u"true";
constexpr std::u16string_view kFalseToken = u"false";
// The reader's own hold on its heap while it works: larger than any count of nodes, so that nodes
// released during the read (a repeated key) never see the count reach zero.
constexpr int64_t kReaderHold = int64_t{1} << 48;

bool isBlank(char16_t unit) { return unit == '\t' || unit == '\n' || unit == '\r' || unit == ' '; }
bool isQuote(char16_t unit) { return unit == '"' || unit == '\''; }
bool isDigit(char16_t unit) { return unit >= '0' && unit <= '9'; }
bool isDigit(char unit) { return unit >= '0' && unit <= '9'; }

// Units that end or change the scan of an unquoted token or key: blanks, quotes, the backslash,
// brackets, braces, the comma and the colon. Everything else is simply part of the token.
struct SpecialUnits {
  bool special[256] = {};
  constexpr SpecialUnits() {
    for (char16_t unit : u"\t\n\r \"'\\{}[],:")
      special[unit] = true;
  }
};
constexpr SpecialUnits kSpecial;

// The end of the run of ordinary units from `p`, found on the ASCII shadow of the text (where
// every non-ASCII unit is 0x80, an ordinary one).
size_t skipOrdinary(const char *ascii, size_t length, size_t p) {
  while (p < length && !kSpecial.special[static_cast<unsigned char>(ascii[p])])
    ++p;
  return p;
}

// Whether the eight bytes at `chars` are all decimal digits, and their value: the usual SWAR
// reading (three multiplications instead of a chain of eight), on little-endian machines.
bool eightDigits(const char *chars) {
  uint64_t value;
  std::memcpy(&value, chars, sizeof value);
  return ((value & 0xF0F0F0F0F0F0F0F0u) |
          (((value + 0x0606060606060606u) & 0xF0F0F0F0F0F0F0F0u) >> 4)) == 0x3333333333333333u;
}

uint32_t eightDigitValue(const char *chars) {
  uint64_t value;
  std::memcpy(&value, chars, sizeof value);
  value -= 0x3030303030303030u;
  value = value * 10 + (value >> 8);
  value = ((value & 0x000000FF000000FFu) * 0x000F424000000064u +
           ((value >> 16) & 0x000000FF000000FFu) * 0x0000271000000001u) >>
          32;
  return static_cast<uint32_t>(value);
}

// Reads the digits from `i` into `mantissa` (which wraps beyond 19 digits); returns where they
// end.
size_t readDigits(const char *chars, size_t size, size_t i, uint64_t &mantissa) {
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= size && eightDigits(chars + i); i += 8)
      mantissa = mantissa * 100000000u + eightDigitValue(chars + i);
  }
  for (; i < size && isDigit(chars[i]); ++i)
    mantissa = mantissa * 10 + static_cast<unsigned>(chars[i] - '0');
  return i;
}

// The first unit from `p` that is not a blank, found on the ASCII shadow. Indented documents
// are mostly blanks, so they are skipped sixteen at a time where SSE2 is available.
size_t skipBlanks(const char *ascii, size_t length, size_t p) {
#if defined(__SSE2__) && defined(__GNUC__)
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i carriageReturn = _mm_set1_epi8('\r');
  for (; p + 16 <= length; p += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ascii + p));
    const __m128i blanks = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(chunk, space), _mm_cmpeq_epi8(chunk, tab)),
        _mm_or_si128(_mm_cmpeq_epi8(chunk, lineFeed), _mm_cmpeq_epi8(chunk, carriageReturn)));
    const unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(blanks)) & 0xFFFFu;
    if (others != 0)
      return p + static_cast<size_t>(__builtin_ctz(others));
  }
#endif
  while (p < length && isBlank(static_cast<char16_t>(static_cast<unsigned char>(ascii[p]))))
    ++p;
  return p;
}

// The next closing quote or backslash from `p` inside a string, found on the ASCII shadow.
size_t findStringStop(const char *ascii, size_t length, size_t p, char16_t quote) {
  const char stop = static_cast<char>(quote);
#if defined(__SSE2__) && defined(__GNUC__)
  const __m128i quotes = _mm_set1_epi8(stop);
  const __m128i backslashes = _mm_set1_epi8('\\');
  for (; p + 16 <= length; p += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ascii + p));
    const int found = _mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(chunk, quotes), _mm_cmpeq_epi8(chunk, backslashes)));
    if (found != 0)
      return p + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(found)));
  }
#endif
  while (p < length && ascii[p] != stop && ascii[p] != '\\')
    ++p;
  return p;
}

int hexValue(char16_t unit) {
  if (unit >= '0' && unit <= '9')
    return unit - '0';
  if (unit >= 'a' && unit <= 'f')
    return unit - 'a' + 10;
  if (unit >= 'A' && unit <= 'F')
    return unit - 'A' + 10;
  return -1;
}

// Resolves backslash escapes of a key or a whole string token (quotes included) into `out`, in
// one pass from left to right. A \n becomes CR LF unless a CR already stands before it (or nothing
// does), so texts typed on one system and read on another keep one kind of line break.
void unescape(std::u16string_view in, bool decodeEscapes, std::u16string &out) {
  out.clear();
  out.reserve(in.size() + 1);
  const size_t size = in.size();
  for (size_t i = 0; i < size; ++i) {
    const char16_t unit = in[i];
    if (unit != '\\' || i + 1 >= size) {
      out.push_back(unit);
      continue;
    }
    const char16_t next = in[i + 1];
    switch (next) {
    case '\\':
    case '/':
    case '"':
      out.push_back(next);
      ++i;
      continue;
    case 'b':
      out.push_back(u'\b');
      ++i;
      continue;
    case 't':
      out.push_back(u'\t');
      ++i;
      continue;
    case 'r':
      out.push_back(u'\r');
      ++i;
      continue;
    case 'f':
      out.push_back(u'\f');
      ++i;
      continue;
    case 'n':
      if (!out.empty() && out.back() != '\r')
        out.push_back(u'\r');
      out.push_back(u'\n');
      ++i;
      continue;
    case 'u':
      if (decodeEscapes && i + 5 < size) {
        int value = 0;
        bool hex = true;
        for (size_t k = i + 2; k < i + 6 && hex; ++k) {
          const int digit = hexValue(in[k]);
          hex = digit >= 0;
          value = value * 16 + digit;
        }
        if (hex) {
          // \u0000 vanishes: the value would end the text where it stands.
          if (value != 0)
            out.push_back(static_cast<char16_t>(value));
          i += 5;
          continue;
        }
      }
      out.push_back(unit);
      continue;
    default:
      out.push_back(unit);
      continue;
    }
  }
}

class Reader {
public:
  // The text must lie in `heap`: strings, keys and number texts of the new nodes point into it.
  Reader(JsonNode *root, NodeHeap *heap, std::u16string_view text, const char *ascii,
         bool decodeEscapes, bool skipOutsideText)
      : root_(root), heap_(heap), text_(text.data()), ascii_(ascii), length_(text.size()),
        decodeEscapes_(decodeEscapes), skipOutsideText_(skipOutsideText) {
    heap_->hold(kReaderHold);
  }
  // Hands the heap over to the nodes made from it; it goes away now if none is left.
  ~Reader() {
    heap_->hold(created_);
    heap_->drop(kReaderHold);
  }
  Reader(const Reader &) = delete;
  Reader &operator=(const Reader &) = delete;

  ParseOutcome run() {
    stack_.reserve(kInitialStack);
    EmptyNode(root_);
    int32_t code = kParseOk;
    for (size_t p = 0; p <= length_ && !finished_; ++p) {
      // Blanks between tokens, the terminating zero unit included.
      p = skipBlanks(ascii_, length_, p);
      if (p >= length_)
        break;
      const char16_t unit = text_[p];
      if (unit == '{' || unit == '[')
        code = open(p);
      else if (stack_.empty())
        code = topLevel();
      else if (stack_.back().node->type == NodeType::Array)
        code = scanArray(p);
      else
        code = scanObject(p);
      if (code != kParseOk)
        break;
    }
    if (code == kParseOk && !stack_.empty())
      code = fail(kParseUnclosed, length_ + 1);
    if (code != kParseOk) {
      EmptyNode(root_);
      return {code, position_};
    }
    return {};
  }

private:
  struct Entry {
    JsonNode *node;
    State state;
  };

  char16_t at(size_t p) const { return p < length_ ? text_[p] : char16_t{0}; }

  // The units from `start`, cut at the end of the text (an escape step may have counted past it).
  std::u16string_view span(size_t start, size_t count) const {
    if (start >= length_)
      return {};
    return {text_ + start, std::min(count, length_ - start)};
  }

  int32_t fail(int32_t code, size_t position) {
    position_ =
        static_cast<int32_t>(std::min<size_t>(position, std::numeric_limits<int32_t>::max()));
    return code;
  }

  // A key as stored: its units with escapes resolved. Empty keys are refused, also those that
  // only become empty by decoding (a lone \u0000), because no writer could give them back.
  bool keyAt(size_t start, size_t count, bool escaped, std::u16string_view &key) {
    const std::u16string_view raw = span(start, count);
    if (!escaped) {
      key = raw;
    } else {
      unescape(raw, decodeEscapes_, scratch_);
      key = keep(scratch_);
    }
    return !key.empty();
  }

  int32_t open(size_t p) {
    const NodeType type = at(p) == '{' ? NodeType::Object : NodeType::Array;
    const State initial = type == NodeType::Object ? State::ExpectKey : State::ExpectValue;
    if (stack_.empty()) {
      // A container at the outer level fills the root; a second one of the same kind adds to it.
      opened_ = true;
      if (root_->type != type)
        ChangeType(root_, type);
      stack_.push_back({root_, initial});
      return kParseOk;
    }
    Entry &top = stack_.back();
    if (top.state != State::ExpectValue)
      return fail(kParseStructure, p);
    if (top.node->type == NodeType::Array) {
      JsonNode *node = create(type);
      AppendElement(top.node, node, heap_);
      stack_.push_back({node, initial});
      return kParseOk;
    }
    if (pendingKey_ == kNone || pendingLength_ == 0)
      return fail(kParseStructure, p);
    std::u16string_view key;
    if (!keyAt(pendingKey_, pendingLength_, pendingEscaped_, key))
      return fail(kParseStructure, pendingKey_);
    JsonNode *node = create(type);
    SetMemberFromHeap(top.node, key, node, heap_);
    stack_.push_back({node, initial});
    return kParseOk;
  }

  void closeInnermost() {
    stack_.pop_back();
    if (!stack_.empty())
      stack_.back().state = State::AfterChild;
  }

  int32_t topLevel() {
    if (skipOutsideText_)
      return kParseOk;
    if (opened_)
      return fail(kParseBadValue, 0);
    // No container anywhere: the whole text is one value.
    finished_ = true;
    if (!makeValue(0, length_, root_, true))
      return fail(kParseBadValue, 0);
    return kParseOk;
  }

  // Classifies the token and stores its value into `target` (which changes type and copies what
  // it keeps), or into a new node from the heap when `target` is null. Returns the node, or null
  // when the token is no value.
  JsonNode *makeValue(size_t start, size_t count, JsonNode *target, bool escaped) {
    const std::u16string_view token = span(start, count);
    if (token.empty())
      return nullptr;
    if (isQuote(token[0])) {
      if (token.size() < 2 || token.back() != token[0])
        return nullptr;
      std::u16string_view content = token.substr(1, token.size() - 2);
      bool scratch = false;
      if (escaped) {
        unescape(token, decodeEscapes_, scratch_);
        content = scratch_.size() >= 2
                      ? std::u16string_view(scratch_).substr(1, scratch_.size() - 2)
                      : std::u16string_view();
        scratch = true;
      }
      if (target) {
        SetNodeText(target, content);
        return target;
      }
      JsonNode *node = create(NodeType::String);
      if (scratch)
        content = keep(content);
      node->text.borrow(content.data(), content.size());
      return node;
    }
    if (token == kNullToken) {
      if (target) {
        SetNodeNull(target);
        return target;
      }
      return create(NodeType::Null);
    }
    if (token == kTrueToken || token == kFalseToken) {
      JsonNode *node = target ? target : create(NodeType::Bool);
      SetNodeBool(node, token[0] == 't');
      return node;
    }
    NodeType type;
    double real = 0;
    int64_t integer = 0;
    if (!plainNumber({ascii_ + start, token.size()}, type, real, integer)) {
      if (!numberKind(token, type))
        return nullptr;
      if (type == NodeType::Integer)
        integer = ReadInteger64(token);
      else
        real = ReadReal(token);
    }
    JsonNode *node = target;
    if (target) {
      ChangeType(target, type);
      target->text.assign(token);
    } else {
      node = create(type);
      node->text.borrow(token.data(), token.size());
    }
    if (type == NodeType::Integer)
      node->value.integer = integer;
    else
      node->value.real = real;
    return node;
  }

  // The usual number, [sign] digits [. digits] [e [sign] digits], read in the same pass that
  // recognises it; it gets the same type and value as through the general check and readings.
  // False for anything else, which then takes that longer way.
  static bool plainNumber(std::string_view token, NodeType &type, double &real, int64_t &integer) {
    const size_t size = token.size();
    const char *chars = token.data();
    size_t i = 0;
    const bool negative = chars[0] == '-';
    if (chars[0] == '-' || chars[0] == '+')
      ++i;
    const size_t digitsStart = i;
    // The significant digits as one integer (exact while there are at most 19 of them) and the
    // count of digits after the point, which gives the power of ten they take.
    uint64_t mantissa = 0;
    while (i < size && chars[i] == '0')
      ++i;
    const size_t wholeStart = i;
    i = readDigits(chars, size, i, mantissa);
    int significant = static_cast<int>(i - wholeStart);
    size_t digits = i - digitsStart;
    if (i == size) {
      // An integer: up to 18 digits cannot overflow.
      if (digits == 0 || digits > 18)
        return false;
      type = NodeType::Integer;
      integer = negative ? -static_cast<int64_t>(mantissa) : static_cast<int64_t>(mantissa);
      return true;
    }
    int power = 0;
    if (chars[i] == '.') {
      const size_t fraction = ++i;
      if (mantissa == 0)
        while (i < size && chars[i] == '0')
          ++i;
      const size_t fractionStart = i;
      i = readDigits(chars, size, i, mantissa);
      significant += static_cast<int>(i - fractionStart);
      digits += i - fraction;
      power = -static_cast<int>(i - fraction);
    }
    if (digits == 0)
      return false;
    if (i < size && (chars[i] == 'e' || chars[i] == 'E')) {
      ++i;
      const bool negativeExponent = i < size && chars[i] == '-';
      if (i < size && (chars[i] == '+' || chars[i] == '-'))
        ++i;
      const size_t exponentStart = i;
      int exponent = 0;
      for (; i < size && isDigit(chars[i]); ++i)
        exponent = std::min(exponent * 10 + (chars[i] - '0'), 100000);
      if (i == exponentStart)
        return false;
      power += negativeExponent ? -exponent : exponent;
    }
    if (i != size)
      return false;
    double value = 0;
    if (significant > 19 || !exactReal(mantissa, power, value)) {
      const auto result = std::from_chars(chars + digitsStart, chars + size, value);
      if (result.ec != std::errc() || result.ptr != chars + size)
        return false;
    }
    type = NodeType::Real;
    real = negative ? -value : value;
    return true;
  }

  // mantissa * 10^power rounded to the nearest double, as from_chars gives it, for the common
  // short cases: one operation in 64-bit extended precision is exact to within half a unit of
  // 64 bits, and rounding that to 53 bits gives the correctly rounded double unless it lies
  // exactly halfway between two doubles; then, and wherever extended precision is missing, the
  // caller reads the text with from_chars instead.
  static bool exactReal(uint64_t mantissa, int power, double &value) {
#if defined(__x86_64__) && LDBL_MANT_DIG == 64
    static constexpr long double kPowers[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,
                                              1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
                                              1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L,
                                              1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
    if (power < -27 || power > 27)
      return false;
    long double extended = static_cast<long double>(mantissa);
    if (power < 0)
      extended /= kPowers[-power];
    else
      extended *= kPowers[power];
    uint64_t bits;
    std::memcpy(&bits, &extended, sizeof bits); // the 64-bit significand of the x87 format
    if ((bits & 0x7FF) == 0x400)
      return false;
    value = static_cast<double>(extended);
    return true;
#else
    (void)mantissa;
    (void)power;
    (void)value;
    return false;
#endif
  }

  // The lenient number check: units up to U+0020 are skipped wherever they stand; the first unit
  // may be a sign, a digit or a point, later ones digits, points, exponent marks and signs; at
  // most one point, one exponent mark and one sign after the first unit. A point, an exponent or
  // a later sign makes a real.
  static bool numberKind(std::u16string_view token, NodeType &type) {
    int points = 0;
    int exponents = 0;
    int laterSigns = 0;
    bool any = false;
    for (size_t i = 0; i < token.size(); ++i) {
      const char16_t unit = token[i];
      if (unit <= 0x20)
        continue;
      any = true;
      if (isDigit(unit))
        continue;
      if (unit == '.')
        ++points;
      else if (unit == '+' || unit == '-')
        laterSigns += i > 0 ? 1 : 0;
      else if ((unit == 'e' || unit == 'E') && i > 0)
        ++exponents;
      else
        return false;
    }
    if (!any || points > 1 || exponents > 1 || laterSigns > 1)
      return false;
    type = points + exponents + laterSigns > 0 ? NodeType::Real : NodeType::Integer;
    return true;
  }

  static size_t escapeStep(const char16_t *text, size_t length, size_t p) {
    return p + 1 < length && text[p + 1] == 'u' ? 6 : 2;
  }

  int32_t scanArray(size_t &p) {
    Entry &entry = stack_.back();
    JsonNode *array = entry.node;
    if (entry.state == State::AfterChild) {
      entry.state = State::ExpectValue;
      if (at(p) == ',')
        return kParseOk;
    }
    if (entry.state != State::ExpectValue)
      return fail(kParseBadValue, p);
    size_t start = p;
    size_t count = 0;
    char16_t quote = 0;
    bool gap = false;     // a blank after the first unit of the token
    bool escaped = false; // a backslash in the token
    while (p < length_) {
      const char16_t unit = text_[p];
      if (quote != 0) {
        // Inside a string only the closing quote and escapes matter.
        const size_t end = findStringStop(ascii_, length_, p, quote);
        count += end - p;
        p = end;
        if (p >= length_)
          break;
        if (text_[p] == quote) {
          quote = 0;
          ++p;
          ++count;
        } else {
          const size_t step = escapeStep(text_, length_, p);
          p += step;
          count += step;
          escaped = true;
        }
        continue;
      }
      if (isBlank(unit)) {
        ++p;
        if (count == 0)
          start = p;
        else
          gap = true;
        continue;
      }
      if (gap && unit != ']' && unit != ',' && unit != '{' && unit != '[') {
        // Units on both sides of a blank ("1 2"): the token would be stored without the units
        // after the blank, so what it holds would not be what was written. Refused.
        p = start;
        return fail(kParseBadValue, start);
      }
      if (isQuote(unit)) {
        quote = unit;
        ++p;
        ++count;
        continue;
      }
      if (unit == '\\') {
        const size_t step = escapeStep(text_, length_, p);
        p += step;
        count += step;
        escaped = true;
        continue;
      }
      if (unit == '{' || unit == '[') {
        if (count == 0)
          return open(p);
        p = start;
        return fail(kParseBadValue, start);
      }
      if (unit == ']') {
        closeInnermost();
        if (count > 0)
          break;
        return kParseOk;
      }
      if (unit == ',')
        break;
      const size_t end = std::max(skipOrdinary(ascii_, length_, p), p + 1);
      count += end - p;
      p = end;
    }
    if (quote != 0) {
      p = start;
      return fail(kParseOpenQuote, start);
    }
    if (count == 0)
      return kParseOk; // empty elements and trailing commas add nothing
    JsonNode *node = makeValue(start, count, nullptr, escaped);
    if (!node) {
      p = start;
      return fail(kParseBadValue, start);
    }
    AppendElement(array, node, heap_);
    return kParseOk;
  }

  int32_t scanObject(size_t &p) {
    const size_t depth = stack_.size() - 1;
    JsonNode *object = stack_[depth].node;
    if (stack_[depth].state == State::AfterChild) {
      stack_[depth].state = State::ExpectKey;
      if (at(p) == ',')
        return kParseOk;
    }
    if (stack_[depth].state != State::ExpectKey)
      return fail(kParseStructure, p);
    State state = State::ExpectKey;
    size_t keyStart = p;
    size_t keyLength = 0;
    bool keyClosed = false;
    char16_t quote = 0;
    size_t valueStart = 0;
    size_t valueLength = 0;
    bool closed = false;
    bool gap = false; // a blank after the first unit of the key or the value
    bool keyEscaped = false;
    bool valueEscaped = false;
    auto advance = [&](size_t step) {
      p += step;
      (state == State::ExpectKey ? keyLength : valueLength) += step;
    };
    auto escape = [&] {
      (state == State::ExpectKey ? keyEscaped : valueEscaped) = true;
      advance(escapeStep(text_, length_, p));
    };
    while (p < length_) {
      const char16_t unit = text_[p];
      if (quote != 0 && !(state == State::ExpectKey && keyClosed)) {
        // Inside a string only the closing quote and escapes matter.
        advance(findStringStop(ascii_, length_, p, quote) - p);
        if (p >= length_)
          break;
        if (text_[p] == quote) {
          ++p;
          quote = 0;
          if (state == State::ExpectKey)
            keyClosed = true;
          else
            ++valueLength;
        } else {
          escape();
        }
        continue;
      }
      if (quote == 0 && isBlank(unit)) {
        ++p;
        if (state == State::ExpectKey && keyLength == 0)
          keyStart = p;
        else if (state == State::ExpectValue && valueLength == 0)
          valueStart = p;
        else
          gap = true;
        continue;
      }
      const bool endsKey = state == State::ExpectKey && (unit == ':' || isQuote(unit));
      if (quote == 0 && gap && !endsKey && unit != '}' && unit != ',' && unit != '{' &&
          unit != '[') {
        // Units on both sides of a blank in an unquoted key or value ("a b", and "1 :" too, where
        // a colon is an ordinary unit of the value): stored, it would lack the units after the
        // blank. Refused like any other malformed key or value.
        if (state == State::ExpectKey)
          return fail(kParseStructure, keyStart);
        p = valueStart;
        return fail(kParseBadValue, valueStart);
      }
      if (quote == 0 && isQuote(unit)) {
        ++p;
        if (state == State::ExpectKey) {
          if (keyLength > 0)
            return fail(kParseStructure, keyStart);
          keyStart = p;
        } else {
          ++valueLength;
        }
        quote = unit;
        continue;
      }
      if (quote != 0 && unit == quote) {
        ++p;
        quote = 0;
        if (state == State::ExpectKey)
          keyClosed = true;
        else
          ++valueLength;
        continue;
      }
      if (unit == '\\') {
        escape();
        continue;
      }
      if (quote == 0) {
        if (unit == ':' && state == State::ExpectKey) {
          if (keyLength == 0)
            return fail(kParseStructure, p);
          ++p;
          valueStart = p;
          valueLength = 0;
          gap = false;
          state = State::ExpectValue;
          stack_[depth].state = State::ExpectValue;
          pendingKey_ = keyStart;
          pendingLength_ = keyLength;
          pendingEscaped_ = keyEscaped;
          continue;
        }
        if (unit == '{' || unit == '[') {
          if (valueLength == 0)
            return open(p);
          p = valueStart;
          return fail(kParseBadValue, valueStart);
        }
        if (unit == '}') {
          closeInnermost();
          closed = true;
          if (keyLength > 0)
            break;
          return kParseOk;
        }
        if (unit == ',')
          break;
      }
      if (quote != 0) {
        // Only a quote of the other kind can stand here, or any unit after a closed key.
        if (!isQuote(unit) && state == State::ExpectKey && keyClosed)
          return fail(kParseStructure, keyStart);
        advance(1);
        continue;
      }
      if (state == State::ExpectKey && keyClosed)
        return fail(kParseStructure, keyStart);
      advance(std::max(skipOrdinary(ascii_, length_, p), p + 1) - p);
    }
    if (keyLength == 0 && valueLength > 0) {
      p = keyStart;
      return fail(kParseStructure, keyStart);
    }
    if (keyLength > 0 && valueLength == 0) {
      p = valueStart;
      return fail(kParseBadValue, valueStart);
    }
    if (quote != 0) {
      p = keyLength > 0 ? keyStart : valueStart;
      return fail(kParseOpenQuote, p);
    }
    if (!closed)
      stack_[depth].state = State::ExpectKey;
    JsonNode *node = makeValue(valueStart, valueLength, nullptr, valueEscaped);
    if (!node) {
      p = valueStart;
      return fail(kParseBadValue, valueStart);
    }
    std::u16string_view key;
    if (!keyAt(keyStart, keyLength, keyEscaped, key)) {
      Release(node);
      p = keyStart;
      return fail(kParseStructure, keyStart);
    }
    SetMemberFromHeap(object, key, node, heap_);
    pendingKey_ = kNone;
    pendingLength_ = 0;
    return kParseOk;
  }

  JsonNode *create(NodeType type) {
    JsonNode *node = heap_->newNode(type);
    ++created_;
    return node;
  }

  // A text that must outlive the read: moved from the scratch buffer into the heap.
  std::u16string_view keep(std::u16string_view text) {
    if (text.empty())
      return {};
    return {heap_->copy(text), text.size()};
  }

  JsonNode *root_;
  NodeHeap *heap_;
  int64_t created_ = 0;
  const char16_t *text_;
  const char *ascii_; // the text's ASCII shadow
  size_t length_;
  bool decodeEscapes_;
  bool skipOutsideText_;
  std::vector<Entry> stack_;
  std::u16string scratch_;
  size_t pendingKey_ = kNone;
  size_t pendingLength_ = 0;
  bool pendingEscaped_ = false;
  bool opened_ = false;
  bool finished_ = false;
  int32_t position_ = 0;
};

} // namespace

namespace {

// Runs a read over text that `fill` writes into fresh heap storage of `units` code units, with
// its ASCII shadow beside it; `fill` returns how many units it wrote.
template <typename Fill>
ParseOutcome readInto(JsonNode *root, size_t units, Fill fill, bool decodeEscapes,
                      bool skipOutsideText) {
  if (!root || units == 0)
    return {kParseEmpty, 0};
  NodeHeap *heap = nullptr;
  try {
    heap = NodeHeap::Create();
    auto *text = static_cast<char16_t *>(heap->allocate(units * sizeof(char16_t)));
    const std::unique_ptr<char[]> ascii(new char[units]);
    const size_t length = fill(text, ascii.get());
    Reader reader(root, heap, {text, length}, ascii.get(), decodeEscapes, skipOutsideText);
    heap = nullptr; // the reader hands it over to the nodes
    return reader.run();
  } catch (const std::bad_alloc &) {
    if (heap)
      heap->drop(0);
    EmptyNode(root);
    return {kParseNoMemory, 0};
  }
}

} // namespace

ParseOutcome ReadJson(JsonNode *root, std::u16string_view text, bool decodeEscapes,
                      bool skipOutsideText) {
  return readInto(
      root, text.size(),
      [&](char16_t *units, char *ascii) {
        std::copy(text.begin(), text.end(), units);
        AsciiShadow(text, ascii);
        return text.size();
      },
      decodeEscapes, skipOutsideText);
}

ParseOutcome ReadJsonCp936(JsonNode *root, std::string_view text, bool decodeEscapes,
                           bool skipOutsideText) {
  return readInto(
      root, text.size(),
      [&](char16_t *units, char *ascii) { return Cp936ToWide(text, units, ascii); }, decodeEscapes,
      skipOutsideText);
}

} // namespace telvaro::json
