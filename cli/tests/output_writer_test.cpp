// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/output_writer.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sstream>

namespace telvaro {
namespace {

TEST(CsvField, QuotesOnlyWhatRfc4180Needs) {
  const struct {
    const char *text;
    const char *field;
  } cases[] = {
      {"010302007BF867", "010302007BF867"},
      {"报文效验错误", "报文效验错误"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"pump \"east\"", "\"pump \"\"east\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"line\n", "\"line\n\""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(CsvField(c.text), c.field) << c.text;
}

TEST(DisplayWidth, WideCharactersTakeTwoColumns) {
  EXPECT_EQ(DisplayWidth("uint16"), 6u);
  EXPECT_EQ(DisplayWidth("报文效验错误"), 12u);
  EXPECT_EQ(DisplayWidth("温度1"), 5u);
  EXPECT_EQ(DisplayWidth("ＡＢ"), 4u);
  // A stray continuation byte counts as a column rather than swallowing what follows.
  EXPECT_EQ(DisplayWidth("\x80"
                         "ab"),
            3u);
}

// The column at which each field of a text line starts, in display columns.
std::vector<size_t> columnStarts(const std::string &line) {
  std::vector<size_t> starts;
  size_t column = 0;
  bool inField = false;
  for (size_t at = 0; at < line.size();) {
    size_t length = 1;
    const auto lead = static_cast<unsigned char>(line[at]);
    if (lead >= 0xF0)
      length = 4;
    else if (lead >= 0xE0)
      length = 3;
    else if (lead >= 0xC0)
      length = 2;
    const std::string character = line.substr(at, length);
    const bool blank = character == " ";
    if (!blank && !inField)
      starts.push_back(column);
    inField = !blank;
    column += DisplayWidth(character);
    at += length;
  }
  return starts;
}

TEST(TextWriter, KeepsColumnsAlignedAroundWideValuesAndWidensForLongOnes) {
  std::ostringstream out;
  auto writer = MakeOutputWriter(OutputFormat::Text, {"script", "value", "answer", "ok"}, out);
  // The widest check message fits the value column from the first row on.
  writer->write({std::string("温度"), std::string("数据长度效验错误"), std::string(""), false});
  writer->write({std::string("x"), std::string("12.3"), std::string("010302007BF867"), true});
  writer->write({std::string("a-much-longer-name"), std::string("1"), std::string("01"), true});

  std::istringstream lines(out.str());
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);)
    rows.push_back(line);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(columnStarts(rows[0]), columnStarts(rows[2]));
  // The empty answer leaves its column blank; value and ok still line up with the header.
  const std::vector<size_t> header = columnStarts(rows[0]);
  const std::vector<size_t> wide = columnStarts(rows[1]);
  ASSERT_EQ(wide.size(), 3u) << rows[1];
  EXPECT_EQ(wide[1], header[1]) << rows[1];
  EXPECT_EQ(wide[2], header[3]) << rows[1];
  // The long name pushes the later columns right, with two blanks before the next one.
  const std::vector<size_t> widened = columnStarts(rows[3]);
  EXPECT_EQ(widened[1], std::string("a-much-longer-name").size() + 2);
}

TEST(JsonLinesWriter, WritesOneObjectPerLineThatAJsonReaderReadsBack) {
  std::ostringstream out;
  auto writer = MakeOutputWriter(OutputFormat::Jsonl, {"time", "station", "value", "ok"}, out);
  EXPECT_EQ(out.str(), "") << "no header line";
  const std::string awkward = "报文效验错误 \"quoted\" back\\slash /slash\ttab\nline\x01\x7F";
  writer->write({std::string("2024-05-06T14:05:09.123+08:00"), int64_t{17}, awkward, true});
  writer->write({std::string(""), int64_t{-1}, std::string(""), false});
  // Bytes that are no UTF-8 must not make the line unreadable.
  writer->write({std::string("\xFF"), int64_t{0}, std::string("a\xC3"), true});

  std::istringstream lines(out.str());
  std::vector<QJsonObject> objects;
  for (std::string line; std::getline(lines, line);) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << line;
    objects.push_back(document.object());
  }
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[0].keys().size(), 4);
  EXPECT_EQ(objects[0]["station"].toInteger(), 17);
  EXPECT_EQ(objects[0]["value"].toString().toStdString(), awkward);
  EXPECT_TRUE(objects[0]["ok"].isBool());
  EXPECT_TRUE(objects[0]["ok"].toBool());
  EXPECT_EQ(objects[1]["station"].toInteger(), -1);
  EXPECT_FALSE(objects[1]["ok"].toBool());
  EXPECT_EQ(objects[2]["time"].toString(), QStringLiteral("\uFFFD"));
  EXPECT_EQ(objects[2]["value"].toString(), QStringLiteral("a\uFFFD"));
}

} // namespace
} // namespace telvaro
