// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/codepage.h"
#include "json/json_document.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace telvaro {
namespace {

// Checks how text becomes a tree: which loose forms are accepted, which code and position a
// failure reports, what is left of the earlier content, and how escapes and numbers are read. The
// helper after this type runs a parse and gathers its result and both outputs here. Accepted texts
// are then judged by writing the tree back compactly or by reading values at a path. The last test
// compares reals with from_chars bit for bit.
struct Outcome {
  bool ok;
  int32_t error;
  int32_t position;
};

Outcome parse(JsonDocument &document, std::string_view text, bool decodeEscapes = false,
              bool skipOutsideText = false) {
  // Neither output is expected to be 99 anywhere, so a parse that leaves one untouched shows up as
  // a wrong value, also on success, where both must be 0.
  int32_t error = 99;
  int32_t position = 99;
  const bool ok = document.Parse(text, decodeEscapes, skipOutsideText, &error, &position);
  return {ok, error, position};
}

TEST(JsonReader, AcceptsStandardAndLenientFormsAlike) {
  // Each text must read as the same tree as its strict counterpart.
  const struct {
    const char *text;
    // Numbers are written from their stored text, so +7, 007 and even 1-2 come back unchanged.
    // Surplus commas disappear from arrays. A repeated key keeps its first place and takes the
    // last value: "a" set to 1, 2 and 4 around "b" gives {"a":4,"b":3}.
    const char *compact;
  } cases[] = {
      {R"({"a":"x","b":1})", R"({"a":"x","b":1})"},
      {R"({'a':'x'})", R"({"a":"x"})"},
      {R"({a:"x"})", R"({"a":"x"})"},
      {R"({ a :"x"})", R"({"a":"x"})"},
      {R"(["it's",'say "hi"'])", R"(["it's","say \"hi\""])"},
      {"[1,2,]", "[1,2]"},
      {"[1,,2]", "[1,2]"},
      {"[,]", "[]"},
      {R"({"a":1,})", R"({"a":1})"},
      {R"({"a":{} "b":1})", R"({"a":{},"b":1})"},
      {"[[1] 2]", "[[1],2]"},
      {R"({"a":1,"a":2,"b":3,"a":4})", R"({"a":4,"b":3})"},
      {R"({"a":1}{"b":2})", R"({"a":1,"b":2})"},
      {"[+7,007,.5,1e3,-0,1-2]", "[+7,007,.5,1e3,-0,1-2]"},
      {" \t\r\n{ \"k\" : [ true , false , null ] } \r\n", R"({"k":[true,false,null]})"},
      {"[\"a\x01b\"]", "[\"a\x01b\"]"},
      {"  ", "{}"},
  };
  for (const auto &c : cases) {
    JsonDocument document;
    const Outcome outcome = parse(document, c.text);
    EXPECT_TRUE(outcome.ok) << c.text;
    EXPECT_EQ(outcome.error, 0) << c.text;
    EXPECT_EQ(outcome.position, 0) << c.text;
    EXPECT_EQ(document.ToText(), c.compact) << c.text;
  }
}

TEST(JsonReader, ReportsFailuresWithCodeAndPosition) {
  const struct {
    const char *text;
    // Groups seen in the table: -5 when the text ends with containers still open, -7 when a string
    // is not closed, -4 for a bad or missing key and for two arrays without a comma between them,
    // -6 for values and stray text.
    int32_t error;
    // Counted from zero: in [1,x] the x is at 3. For -5 it is one more than the length of the
    // text, so the three units of [[[ give 4.
    int32_t position;
  } cases[] = {
      {"{,}", -6, 0},
      {R"({"a":1,,"b":2})", -6, 0},
      {R"({"a":})", -6, 5},
      {R"({"a"})", -6, 0},
      {R"({"a":x})", -6, 5},
      {"[1,x]", -6, 3},
      {R"({"a":[1})", -6, 6},
      {R"({"a":1 {})", -6, 5},
      {"[1 [2]]", -6, 1},
      // Blanks between the units of an unquoted token or key would be dropped from it.
      {"[1 2]", -6, 1},
      {"[0,50+ 0+  ]", -6, 3},
      {R"({"a":1 2})", -6, 5},
      {R"({"a":1 :})", -6, 5}, // a colon in a value is a unit of it like any other
      {R"({"a":1 :,"b":2})", -6, 5},
      {"{a b:1}", -4, 1},
      {"[1.2.3]", -6, 1},
      {"[1e2e3]", -6, 1},
      {"[1-2-3]", -6, 1},
      {"[e5]", -6, 1},
      {"[True]", -6, 1},
      {R"({"a":"x"} x)", -6, 0},
      {R"( "a")", -6, 0},
      {"nul", -6, 0},
      {"\xEF\xBB\xBF{}", -6, 0}, // a UTF-8 byte-order mark
      {"[[1] [2]]", -4, 5},
      {"{:1}", -4, 1},
      {R"({"":1})", -4, 3},
      {R"({"a" "b":1})", -4, 2},
      {R"({"a"b:1})", -4, 2},
      {"{{}}", -4, 1},
      {R"({"a":1)", -5, 7},
      {"[[[", -5, 4},
      {R"(["abc])", -7, 1},
      {R"({"a":"x)", -7, 2},
  };
  for (const auto &c : cases) {
    JsonDocument document;
    const Outcome outcome = parse(document, c.text);
    // Error and position are compared as well as the result, because callers can show both; a
    // change in scanning order may alter them while the text is still refused.
    EXPECT_FALSE(outcome.ok) << c.text;
    EXPECT_EQ(outcome.error, c.error) << c.text;
    EXPECT_EQ(outcome.position, c.position) << c.text;
  }
}

TEST(JsonReader, PositionsCountUtf16Units) {
  // The Chinese character is two bytes of input but one unit of the text that is scanned.
  JsonDocument document;
  // The text has six units, and an unclosed container reports one more, 7. Counting the seven
  // input bytes would give 8.
  const Outcome outcome = parse(document, Utf8ToCp936(R"({"中":1)"));
  EXPECT_EQ(outcome.error, -5);
  EXPECT_EQ(outcome.position, 7);
}

TEST(JsonReader, FailedParseLeavesTheRootEmptyOfItsType) {
  JsonDocument document;
  ASSERT_TRUE(document.Parse("[1,2]"));
  // Fails after the 1 and the inner 2 were read. Neither these nor the two elements of the earlier
  // parse may remain.
  EXPECT_FALSE(document.Parse("[1,[2,"));
  EXPECT_EQ(document.TypeOf(""), 5);
  EXPECT_EQ(document.Count(""), 0);
  EXPECT_EQ(document.ToText(), "[]");

  ASSERT_TRUE(document.Parse(R"({"a":"x"})"));
  // The object is complete before the stray x is met, and still its member is dropped: a failed
  // parse leaves no partial result.
  EXPECT_FALSE(document.Parse(R"({"a":"x"} x)"));
  EXPECT_EQ(document.TypeOf(""), 6);
  EXPECT_EQ(document.GetText("a"), "");
}

TEST(JsonReader, EmptyTextChangesNothing) {
  JsonDocument document;
  ASSERT_TRUE(document.Parse(R"({"a":"x"})"));
  // The second text has three bytes but starts with a zero, so nothing of it counts. Its length
  // has to be given, since a view made from the bare literal would end at that zero anyway.
  for (std::string_view empty : {std::string_view(), std::string_view("\0{}", 3)}) {
    const Outcome outcome = parse(document, empty);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, -2);
    EXPECT_EQ(outcome.position, 0);
    // An empty text is refused before the old tree is touched, unlike a malformed one, which
    // empties the root. Text made of blanks only is not empty in this sense and reads as {}.
    EXPECT_EQ(document.GetText("a"), "x");
  }
  // A document that was never filled has no root. The refused empty text does not give it one, but
  // the successful parse below does.
  JsonDocument rootless;
  EXPECT_EQ(parse(rootless, "").error, -2);
  EXPECT_EQ(rootless.TypeOf(""), -1);
  // A text ends at its first zero byte.
  EXPECT_TRUE(rootless.Parse(std::string_view("[1]\0garbage", 11)));
  EXPECT_EQ(rootless.ToText(), "[1]");
}

TEST(JsonReader, TopLevelScalarBecomesTheRoot) {
  const struct {
    const char *text;
    int32_t type;
    // Compared with GetText. The number keeps the blanks before it as part of its text, so "  5"
    // comes back with both of them, and null gives an empty text.
    const char *valueText;
  } cases[] = {
      {R"("abc")", 4, "abc"}, {"'q'", 4, "q"},     {"  5", 2, "  5"},
      {"1.50", 1, "1.50"},    {"true", 3, "true"}, {"null", 0, ""},
  };
  for (const auto &c : cases) {
    JsonDocument document;
    EXPECT_TRUE(document.Parse(c.text)) << c.text;
    EXPECT_EQ(document.TypeOf(""), c.type) << c.text;
    EXPECT_EQ(document.GetText(""), c.valueText) << c.text;
  }
}

// A vertical tab or form feed is no blank of the reader: a token starting with one reads as the
// number check allows, but its integer reading finds no digits.
TEST(JsonReader, IntegerReadingSkipsOnlyTheFourBlanks) {
  const struct {
    // The last case puts the vertical tab inside a string, where the integer reading follows the
    // same rule and also gives 0.
    const char *text;
    const char *path;
    int64_t value;
  } cases[] = {
      {" \t\r\n5", "", 5}, {"\v5", "", 0},          {"\f5", "", 0},
      {"[\v5]", "[0]", 0}, {"{\"a\":\f5}", "a", 0}, {"[\"\v5\"]", "[0]", 0},
  };
  for (const auto &c : cases) {
    JsonDocument document;
    // The parse has to succeed even where the value comes out as 0: the token is accepted as a
    // number, and only its reading stops at the first unit.
    ASSERT_TRUE(document.Parse(c.text)) << c.text;
    EXPECT_EQ(document.GetInt64(c.path), c.value) << c.text;
  }
}

TEST(JsonReader, NumbersKeepTheirTextAndGetTheirValue) {
  JsonDocument document;
  ASSERT_TRUE(document.Parse(
      R"({"s":"1.50","r":1.50,"i":-42,"p":+7,"z":007,"e":2.5e3,"big":123456789012345678901})"));
  EXPECT_EQ(document.TypeOf("s"), 4);
  // A point or an exponent makes a number real (type 1), so 1.50 and 2.5e3 are real while -42 is
  // an integer (type 2). The quoted "1.50" stays a string with the same text.
  EXPECT_EQ(document.TypeOf("r"), 1);
  EXPECT_EQ(document.GetText("s"), "1.50");
  EXPECT_EQ(document.GetText("r"), "1.50");
  EXPECT_DOUBLE_EQ(document.GetReal("r"), 1.5);
  EXPECT_EQ(document.TypeOf("i"), 2);
  EXPECT_EQ(document.GetInt64("i"), -42);
  EXPECT_EQ(document.GetInt64("p"), 7);
  EXPECT_EQ(document.GetText("p"), "+7");
  // Leading zeros do not mean octal; the digits are read as decimal.
  EXPECT_EQ(document.GetInt64("z"), 7);
  EXPECT_EQ(document.TypeOf("e"), 1);
  EXPECT_DOUBLE_EQ(document.GetReal("e"), 2500);
  // Beyond the 64-bit range the value is clamped; the text stays exact.
  EXPECT_EQ(document.GetInt64("big"), INT64_MAX);
  EXPECT_EQ(document.GetText("big"), "123456789012345678901");
  EXPECT_EQ(
      document.ToText(),
      R"({"s":"1.50","r":1.50,"i":-42,"p":+7,"z":007,"e":2.5e3,"big":123456789012345678901})");
}

TEST(JsonReader, ResolvesEscapes) {
  const struct {
    // An escaped \n becomes CR LF unless a CR already stands before it, so \r\n does not get a
    // second CR. Unknown escapes such as \q keep their backslash.
    const char *text;
    bool decode;
    std::u16string expected;
  } cases[] = {
      {R"(["a\nb"])", false, u"a\r\nb"},
      {R"(["a\r\nb"])", false, u"a\r\nb"},
      {R"(["\"\\\/\b\f\t\r"])", false, u"\"\\/\b\f\t\r"},
      {R"(["\u4e2d"])", false, u"\\u4e2d"},
      {R"(["\u4e2d"])", true, u"\u4e2d"},
      {R"(["\u4E2D\uD83D\uDE00"])", true, u"\u4e2d\U0001F600"},
      {R"(["a\u0000b"])", true, u"ab"},
      {R"(["\u0000\n"])", true, u"\r\n"},
      {R"(["\u12xy"])", true, u"\\u12xy"},
      {R"(["\'\q"])", false, u"\\'\\q"},
      {R"(["\u005Cn"])", true, u"\\n"},
  };
  for (const auto &c : cases) {
    JsonDocument document;
    ASSERT_TRUE(document.Parse(c.text, c.decode)) << c.text;
    EXPECT_EQ(document.GetTextW(u"[0]"), c.expected) << c.text;
  }
}

TEST(JsonReader, KeysAreUnescapedToo) {
  JsonDocument document;
  ASSERT_TRUE(document.Parse(R"({"\n":1,"a\nb":2,"x\u0041":3})", true));
  std::vector<std::u16string> keys;
  ASSERT_EQ(document.GetKeysW(u"", &keys), 3);
  // At the very start of a key there is no unit before the \n: it becomes a lone LF.
  EXPECT_EQ(keys[0], u"\n");
  EXPECT_EQ(keys[1], u"a\r\nb");
  EXPECT_EQ(keys[2], u"xA");
  // A key that decodes to nothing is as empty as "" and refused the same way.
  JsonDocument empty;
  EXPECT_EQ(parse(empty, R"({"\u0000":1})", true).error, -4);
}

TEST(JsonReader, SkipOutsideTextIgnoresTextAroundContainers) {
  JsonDocument document;
  // With the last argument set, the text before the first brace and after the last one is skipped.
  // The same kind of wrapping without it is refused with -6 below.
  const Outcome skipped = parse(document, R"(callback({"a":1}); done)", false, true);
  EXPECT_TRUE(skipped.ok);
  EXPECT_EQ(document.ToText(), R"({"a":1})");
  EXPECT_EQ(parse(document, R"(callback({"a":1}))").error, -6);
}

TEST(JsonReader, FillsTheRootOfAViewInPlace) {
  JsonDocument document;
  ASSERT_TRUE(document.Parse(R"({"a":{"b":1},"c":2})"));
  JsonDocument view = document.GetMember("", "a");
  // The view's root is the node inside the document, so the parse turns that node into an array
  // where it stands. Its key "a" and its place before "c" stay.
  ASSERT_TRUE(view.Parse("[1,2]"));
  EXPECT_EQ(document.ToText(), R"({"a":[1,2],"c":2})");
}

TEST(JsonReader, DeepNestingNeedsNoRecursion) {
  // Parsing, writing and freeing must all manage this depth without a call per level, as 100000
  // nested calls could exhaust the stack. One recursive step in any of them would show here.
  for (const int depth : {3000, 100000}) {
    const std::string text = std::string(depth, '[') + "7" + std::string(depth, ']');
    JsonDocument document;
    ASSERT_TRUE(document.Parse(text)) << depth;
    const std::string written = document.ToText();
    // Compact output adds no blanks, so brackets and the 7 must match the input exactly.
    EXPECT_EQ(written, text) << depth;
    JsonDocument again;
    EXPECT_TRUE(again.Parse(written)) << depth;
  }
  std::string objects;
  for (int i = 0; i < 100000; ++i)
    objects += R"({"k":)";
  // The innermost value, then one closing brace for each object opened in the loop.
  objects += "1" + std::string(100000, '}');
  JsonDocument document;
  ASSERT_TRUE(document.Parse(objects));
  EXPECT_EQ(document.ToText(), objects);
  // Unclosed at that depth: the whole partial tree is freed again.
  EXPECT_FALSE(document.Parse(objects.substr(0, objects.size() - 1)));
  EXPECT_EQ(document.Count(""), 0);
}

TEST(JsonReader, NewWithTextParsesIntoAFreshObject) {
  JsonDocument document;
  ASSERT_TRUE(document.Parse("[1]"));
  int32_t error = 99;
  int32_t position = 99;
  // Without a text New only replaces the old array by an empty object.
  EXPECT_TRUE(document.New(std::nullopt, false, false, &error, &position));
  EXPECT_EQ(error, 99); // without a text the outputs are left alone
  EXPECT_EQ(document.ToText(), "{}");
  // With a text, New parses it into the fresh object. The value is missing here, so the parse
  // fails and the object stays empty.
  EXPECT_FALSE(document.New(R"({"a":)", false, false, &error, &position));
  EXPECT_EQ(error, -6);
  EXPECT_EQ(document.ToText(), "{}");
  EXPECT_TRUE(document.New(R"({"a":"b"})"));
  EXPECT_EQ(document.GetText("a"), "b");
}

} // namespace
} // namespace telvaro

namespace telvaro {
namespace {

// Reals are read on a fast path where it is exact; every value must still be the one that
// from_chars, the reference, gives for the same text.
TEST(JsonReader, RealsReadExactlyAsFromChars) {
  // A fixed seed gives the same 20000 texts on each run, so a failure can be repeated.
  std::mt19937_64 random(20240601);
  // Picked for rounding: 9007199254740993 is 2^53 + 1, which no double holds. The long text
  // starting 1.0000000000000001110 is exactly halfway between 1 and the next double and rounds to
  // 1; the one after it has one more digit and must round up. Others lie at the ends of the range.
  std::vector<std::string> texts = {"0.1",
                                    "0.3",
                                    "2.5e-3",
                                    "9007199254740993.0",
                                    "1.7976931348623157e308",
                                    "4.9e-324",
                                    "65.613616999999977",
                                    "-43.420273000000009",
                                    "1e23",
                                    "8.41e21",
                                    "5e-324",
                                    "0.000000001",
                                    "123456789012345678.9",
                                    "1234567890123456789.0",
                                    "12345678901234567890.5",
                                    "9.5367431640625e-7",
                                    "2.2250738585072011e-308",
                                    "1.00000000000000011102230246251565404236316680908203125",
                                    "1.000000000000000111022302462515654042363166809082031251",
                                    "0.0",
                                    "-0.0",
                                    "1e-27",
                                    "1e27"};
  for (int i = 0; i < 20000; ++i) {
    // At most 17 digits, so the values fall on both sides of 2^53, up to which each integer is
    // exact in a double.
    std::string text = std::to_string(random() % 100000000000000000ULL);
    // The point may land before the first digit or after the last one. In the first case a 0 is
    // put in front below, so .5 becomes 0.5.
    const size_t point = random() % (text.size() + 1);
    text.insert(point, ".");
    // About a third of the texts get an exponent from -40 to 39.
    if (random() % 3 == 0)
      text += "e" + std::to_string(static_cast<int>(random() % 80) - 40);
    if (text[0] == '.')
      text = "0" + text;
    texts.push_back(text);
  }
  // The comma after the last number is accepted by the reader and adds no element, as the count
  // below confirms.
  std::string array = "[";
  for (const std::string &text : texts)
    array += text + ",";
  array += "]";
  JsonDocument document;
  ASSERT_TRUE(document.Parse(array));
  ASSERT_EQ(document.Count(""), static_cast<int32_t>(texts.size()));
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string &text = texts[i];
    // The reference reads the digits without the sign, and the result is negated afterwards. For
    // -0.0 this gives a negative zero.
    const bool negative = text[0] == '-';
    double expected = 0;
    std::from_chars(text.data() + (negative ? 1 : 0), text.data() + text.size(), expected);
    if (negative)
      expected = -expected;
    const double read = document.GetReal("[" + std::to_string(i) + "]");
    // Compares the bits and not the values: == would take 0.0 and -0.0 as equal, and a tolerance
    // would hide an error in the last binary digit.
    ASSERT_EQ(std::memcmp(&read, &expected, sizeof read), 0) << text;
  }
}

} // namespace
} // namespace telvaro
