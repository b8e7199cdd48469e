// SPDX-License-Identifier: GPL-3.0-or-later
// The traffic log on the real Scintilla view: dropping the oldest lines at the ceiling and the
// notes below records.
#include "log/traffic_log.h"
#include "ui/scintilla_log_view.h"

#include <QAccessible>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

namespace telvaro {
namespace {

class ScintillaLogTest : public ::testing::Test {
protected:
  QsciScintilla editor;
  ScintillaLogView view{editor};
  LogOptions options;
  TrafficLog log{view, [this] { return options; }};

  ScintillaLogTest() {
    options.showTime = options.showType = options.showLength = false;
    editor.resize(400, 200);
    editor.show();
  }
};

TEST_F(ScintillaLogTest, DroppedLinesLeaveWhatTheUserReadsInPlace) {
  log.setMaxLines(1000);
  for (int i = 0; i < 100; ++i)
    log.appendLine("line " + std::to_string(i));
  // The user reads line 50 with "line 5" of it selected, scrolled so that line 45 is on top.
  editor.setSelection(50, 0, 50, 6);
  editor.setFirstVisibleLine(45);
  view.removeFirstLines(10);
  EXPECT_EQ(editor.selectedText(), "line 5");
  int line = -1, index = -1;
  editor.getCursorPosition(&line, &index);
  EXPECT_EQ(line, 40);
  EXPECT_EQ(editor.firstVisibleLine(), 35);
  EXPECT_EQ(editor.text(0), "line 10\r\n");
  EXPECT_EQ(view.lineCount(), 90u);

  // The editor shows the empty line after the last record too: with a ceiling of 100 it holds 99
  // records. Past that a tenth goes at once.
  log.setMaxLines(100);
  for (int i = 100; i < 109; ++i)
    log.appendLine("line " + std::to_string(i));
  EXPECT_EQ(view.lineCount(), 99u);
  EXPECT_EQ(editor.lines(), 100);
  log.appendLine("line 109");
  EXPECT_EQ(view.lineCount(), 89u);
  EXPECT_EQ(editor.text(0), "line 21\r\n");
}

TEST_F(ScintillaLogTest, NotesStayWithTheirRecordsAndOutOfTheText) {
  const char *request = "010300000001840A";
  log.setMaxLines(7);
  log.record(LogDirection::Received, "018302C0F1", LineKind::Serial, request);
  log.record(LogDirection::Received, "010302007BF867", LineKind::Serial, request);
  log.record(LogDirection::Received, "010302007BF868", LineKind::Serial, request);
  EXPECT_EQ(editor.annotation(0), "异常应答: 功能码 03, 异常码 02 非法数据地址");
  EXPECT_EQ(editor.annotation(1), "");
  EXPECT_EQ(editor.annotation(2), "CRC校验错误");
  EXPECT_EQ(editor.text(),
            "<<<01 83 02 C0 F1\r\n<<<01 03 02 00 7B F8 67\r\n<<<01 03 02 00 7B F8 68\r\n");

  // When the first lines go, their notes go with them; the others move with their lines.
  for (int i = 0; i < 4; ++i)
    log.record(LogDirection::Received, "010302007BF867", LineKind::Serial, request);
  ASSERT_EQ(editor.text(0), "<<<01 03 02 00 7B F8 67\r\n");
  ASSERT_EQ(editor.text(1), "<<<01 03 02 00 7B F8 68\r\n");
  EXPECT_EQ(editor.annotation(0), "");
  EXPECT_EQ(editor.annotation(1), "CRC校验错误");

  // Clearing the log takes every note with it, the first line's too.
  log.clear();
  log.record(LogDirection::Received, "018302C0F1", LineKind::Serial, request);
  log.clear();
  EXPECT_EQ(editor.annotation(0), "");
}

// QScintilla's own accessible counts every character up to the caret at each screen update, which
// at the end of a long log stalls the window; without an assistive technology the log has none.
TEST_F(ScintillaLogTest, NoCharacterCountingAccessibleWithoutAnAssistiveTechnology) {
  ASSERT_FALSE(QAccessible::isActive());
  QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&editor);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->textInterface(), nullptr);
}

} // namespace
} // namespace telvaro
