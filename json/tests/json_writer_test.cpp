// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/codepage.h"
#include "json/json_document.h"

#include <gtest/gtest.h>

#include <string>

namespace telvaro {
namespace {

// Pretty text puts each object member on its own line, ended by CR LF and indented by one tab per
// level. The same document serves for all cases, as Parse replaces what it held.
TEST(JsonWriter, CompactAndPrettyLayouts) {
  JsonDocument document;
  ASSERT_TRUE(document.New());
  ASSERT_TRUE(document.SetText("k1", "a"));
  ASSERT_TRUE(document.SetText("k2", "b"));
  EXPECT_EQ(document.ToText(), R"({"k1":"a","k2":"b"})");
  EXPECT_EQ(document.ToText("", true), "{\r\n\t\"k1\":\"a\",\r\n\t\"k2\":\"b\"\r\n}");

  ASSERT_TRUE(document.Parse(R"({"a":1,"b":{"c":[1,2]}})"));
  EXPECT_EQ(document.ToText("", true),
            "{\r\n\t\"a\":1,\r\n\t\"b\":{\r\n\t\t\"c\":[1,2]\r\n\t}\r\n}");
  // Arrays stay on one line; an object inside one is still indented by its depth.
  ASSERT_TRUE(document.Parse(R"([{"a":1},[]])"));
  // The object sits one level down, inside the array, so its member gets two tabs and its closing
  // brace one, although the array itself breaks no line.
  EXPECT_EQ(document.ToText("", true), "[{\r\n\t\t\"a\":1\r\n\t},[]]");

  // In the pretty layout an empty object still breaks the line before its closing brace, while an
  // empty array stays "[]".
  const struct {
    const char *text;
    const char *compact;
    const char *pretty;
  } empties[] = {{"{}", "{}", "{\r\n}"},
                 {"[]", "[]", "[]"},
                 {R"({"e":{}})", R"({"e":{}})", "{\r\n\t\"e\":{\r\n\t}\r\n}"}};
  for (const auto &e : empties) {
    ASSERT_TRUE(document.Parse(e.text));
    EXPECT_EQ(document.ToText(), e.compact) << e.text;
    EXPECT_EQ(document.ToText("", true), e.pretty) << e.text;
  }
}

TEST(JsonWriter, EscapesAndReadsBack) {
  JsonDocument document;
  ASSERT_TRUE(document.New());
  ASSERT_TRUE(document.SetText("v", "a/b\"\\\t\r\n\b\f'\x01"));
  const std::string text = document.ToText();
  // The slash is escaped too, but the apostrophe and the control byte 0x01 go out as they are, so
  // Parse has to accept a raw 0x01 inside a string.
  EXPECT_EQ(text, "{\"v\":\"a\\/b\\\"\\\\\\t\\r\\n\\b\\f'\x01\"}");
  JsonDocument again;
  ASSERT_TRUE(again.Parse(text));
  // The CR LF in this value comes back as one CR LF: the LF gains no second CR, unlike the lone LF
  // further down.
  EXPECT_EQ(again.GetText("v"), "a/b\"\\\t\r\n\b\f'\x01");

  // A formula as script files hold it.
  ASSERT_TRUE(document.SetText("v", "x/10"));
  EXPECT_EQ(document.ToText(), R"({"v":"x\/10"})");
  ASSERT_TRUE(again.Parse(document.ToText()));
  EXPECT_EQ(again.GetText("v"), "x/10");

  // A lone LF is written \n and comes back as CR LF.
  ASSERT_TRUE(document.SetText("v", "a\nb"));
  ASSERT_TRUE(again.Parse(document.ToText()));
  EXPECT_EQ(again.GetText("v"), "a\r\nb");

  // Keys are escaped like values; without escaping both go out as they are.
  ASSERT_TRUE(document.Parse(R"({"q\"k":"say \"hi\""})"));
  EXPECT_EQ(document.ToText(), R"({"q\"k":"say \"hi\""})");
  // Unescaped output is no longer valid JSON once a value holds a quote, so this text is not
  // parsed back.
  EXPECT_EQ(document.ToText("", false, false), R"({"q"k":"say "hi""})");
}

TEST(JsonWriter, ChineseGoesOutAsCodePage936Bytes) {
  JsonDocument document;
  ASSERT_TRUE(document.New());
  ASSERT_TRUE(document.SetText(Utf8ToCp936("名称"), Utf8ToCp936("温度传感器")));
  ASSERT_TRUE(document.SetText(Utf8ToCp936("公式"), Utf8ToCp936("x/10+温")));
  const std::string text = document.ToText();
  EXPECT_EQ(text, Utf8ToCp936(R"({"名称":"温度传感器","公式":"x\/10+温"})"));
  // The wide text carries the same escapes as the byte text; only the encoding differs.
  EXPECT_EQ(document.ToTextW(), u"{\"名称\":\"温度传感器\",\"公式\":\"x\\/10+温\"}");
  JsonDocument again;
  ASSERT_TRUE(again.Parse(text));
  EXPECT_EQ(again.GetText(Utf8ToCp936("名称")), Utf8ToCp936("温度传感器"));
  // Characters that code page 936 lacks become '?', one per character.
  ASSERT_TRUE(document.SetTextW(u"e", u"a\U0001F600b"));
  EXPECT_EQ(document.GetText("e"), "a?b");
}

TEST(JsonWriter, CodePageTextIsTheWideTextConverted) {
  for (const char *utf8 : {R"({"名":"值\t/\"","a":[1.50,true,null,{"b":"x\u00e9\uD83D\uDE00"}]})",
                           R"([{},[],"",{"k":{"l":"\\"}}])"}) {
    JsonDocument document;
    ASSERT_TRUE(document.Parse(Utf8ToCp936(utf8), true)) << utf8;
    // All four combinations of layout and escaping are compared, so the byte output cannot drift
    // from the wide output in just one of them.
    for (const bool pretty : {false, true})
      for (const bool escape : {false, true})
        EXPECT_EQ(document.ToText("", pretty, escape),
                  Utf16ToCp936(document.ToTextW(u"", pretty, escape)))
            << utf8 << pretty << escape;
  }
}

TEST(JsonWriter, LoneSurrogateKeepsTheClosingQuote) {
  JsonDocument document;
  // Each half stands directly before the closing quote. A converter that took the next unit as its
  // partner would swallow that quote and leave text that no longer parses.
  ASSERT_TRUE(document.Parse(R"(["\uD800","x\uDC00"])", true));
  const std::string text = document.ToText();
  EXPECT_EQ(text, R"(["?","x?"])");
  JsonDocument again;
  EXPECT_TRUE(again.Parse(text));
}

TEST(JsonWriter, NumbersAreWrittenAsTheirText) {
  JsonDocument document;
  // Numbers keep their spelling: 1.50 keeps its last zero and 1E3 does not become 1000. The forms
  // +7 and 007 are accepted although standard JSON has neither.
  ASSERT_TRUE(document.Parse("[1.50,+7,007,1E3,-0.0]"));
  EXPECT_EQ(document.ToText(), "[1.50,+7,007,1E3,-0.0]");
  // A number emptied by ClearNode has no text left; it is written as 0.
  ASSERT_TRUE(document.ClearNode("[0]"));
  // Clearing keeps the type and drops only the text, so the writer has to supply the 0; an empty
  // element would break the array.
  EXPECT_EQ(document.TypeOf("[0]"), 1);
  EXPECT_EQ(document.GetText("[0]"), "");
  EXPECT_EQ(document.ToText(), "[0,+7,007,1E3,-0.0]");
}

TEST(JsonWriter, WritesTheNodeAtThePath) {
  JsonDocument document;
  ASSERT_TRUE(document.Parse(R"({"a":{"b":[1,{"c":"d"}]}})"));
  // Dots separate names and brackets hold an index counted from 0, so a.b[1] is the object
  // {"c":"d"}.
  EXPECT_EQ(document.ToText("a.b"), R"([1,{"c":"d"}])");
  // ToText gives the node as JSON, so a string keeps its quotes, where GetText returns the bare
  // value.
  EXPECT_EQ(document.ToText("a.b[1].c"), R"("d")");
  EXPECT_EQ(document.ToText("a.missing"), "");
  EXPECT_EQ(document.ToText("", false, std::nullopt, 1), R"({"a":{"b":[1,{"c":"d"}]}})");
  // A document on which neither New nor Parse was called gives empty text, just like a missing
  // path.
  EXPECT_EQ(JsonDocument().ToText(), "");
}

TEST(JsonWriter, RoundTripsARichDocument) {
  const std::string text =
      Utf8ToCp936(R"({"名":"值","list":[1,-2.5e-3,true,false,null,"",[],{},[[["deep"]]]],)"
                  R"("obj":{"k":"tab\tend","u":"\/\\"},"mixed":[{"a":[{"b":null}]}]})");
  JsonDocument first;
  ASSERT_TRUE(first.Parse(text));
  const std::string compact = first.ToText();
  // This equality holds only because the sample is already in the writer's compact form: no blanks
  // between tokens, slashes as \/ and tabs as \t. Keep to that form when extending it.
  EXPECT_EQ(compact, text);
  JsonDocument second;
  ASSERT_TRUE(second.Parse(first.ToText("", true)));
  // The line breaks and tabs of the pretty layout must carry no content, so parsing it and writing
  // it compactly gives the first text again.
  EXPECT_EQ(second.ToText(), compact);
}

} // namespace
} // namespace telvaro
