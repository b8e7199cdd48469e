// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/scintilla_log_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <Qsci/qsciscintilla.h>
#include <Qsci/qscistyle.h>

namespace telvaro {

namespace {

// The style of the notes below records: no lexer uses the styles above the predefined ones here.
constexpr int kNoteStyle = 64;

// Marks the editors that get a plain accessible.
constexpr char kPlainAccessible[] = "telvaroPlainAccessible";

// QScintilla's accessible for an editor works out the caret's character offset by counting the
// characters from the start of the text at every screen update; with the caret at the end of a
// 100,000-line log that alone holds the window for tens of milliseconds. Qt creates a widget's
// accessible when it is first shown, whether an assistive technology listens or not. Unless one
// listens then, the log gets a plain widget accessible instead, which counts nothing.
QAccessibleInterface *plainAccessible(const QString &, QObject *object) {
  if (QAccessible::isActive() || !object || !object->property(kPlainAccessible).toBool())
    return nullptr;
  return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::StaticText);
}

long send(const QsciScintilla &editor, unsigned int message, unsigned long wParam = 0,
          long lParam = 0) {
  return static_cast<long>(editor.SendScintilla(message, wParam, lParam));
}

// The log's colours: white on RGB(0, 51, 80), 10 points, for the default style and plain text.
void styleLog(QsciScintilla &editor) {
  const QColor background(0, 51, 80);
  editor.setUtf8(true);
  editor.setPaper(background);
  editor.setColor(Qt::white);
  QFont font = editor.font();
  font.setPointSize(10);
  editor.setFont(font);
  editor.SendScintilla(QsciScintilla::SCI_STYLESETBACK, QsciScintilla::STYLE_DEFAULT, background);
  editor.SendScintilla(QsciScintilla::SCI_STYLESETFORE, QsciScintilla::STYLE_DEFAULT,
                       QColor(Qt::white));
  editor.SendScintilla(QsciScintilla::SCI_STYLESETSIZE, QsciScintilla::STYLE_DEFAULT, 10);
  editor.SendScintilla(QsciScintilla::SCI_STYLECLEARALL);
  editor.setCaretForegroundColor(Qt::white);
  editor.setMarginWidth(1, 0);
  editor.setWrapMode(QsciScintilla::WrapNone);
  // The horizontal scroll bar follows the longest line instead of a fixed, wide default.
  editor.SendScintilla(QsciScintilla::SCI_SETSCROLLWIDTH, 1UL);
  editor.SendScintilla(QsciScintilla::SCI_SETSCROLLWIDTHTRACKING, 1UL);
  // The log is never edited, so it keeps no undo history: that history would otherwise grow with
  // every line, a multiple of the text itself over days of polling.
  editor.SendScintilla(QsciScintilla::SCI_SETUNDOCOLLECTION, 0UL);
  editor.SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
  // Nothing listens for the log's change notifications, and QScintilla answers each insertion
  // notice by counting the characters from the start of the text up to it: an append would cost
  // time in proportion to the whole log (some 10 ms at 100,000 lines) instead of to the line.
  editor.SendScintilla(QsciScintilla::SCI_SETMODEVENTMASK, 0UL);
  editor.setReadOnly(true);
  // Notes: dimmer and slanted below the records, on the log's own background.
  QFont noteFont = font;
  noteFont.setItalic(true);
  QsciStyle(kNoteStyle, QStringLiteral("note"), QColor(150, 190, 215), background, noteFont)
      .apply(&editor);
  editor.setAnnotationDisplay(QsciScintilla::AnnotationIndented);
}

} // namespace

ScintillaLogView::ScintillaLogView(QsciScintilla &editor) : editor_(editor) {
  // Installed after QScintilla's own factory, so it is asked first.
  static const bool installed = (QAccessible::installFactory(plainAccessible), true);
  (void)installed;
  editor_.setProperty(kPlainAccessible, true);
  styleLog(editor_);
}

void ScintillaLogView::appendText(std::string_view utf8) {
  // The user may not edit the log; the program lifts the lock for its own writes.
  editor_.setReadOnly(false);
  editor_.SendScintilla(QsciScintilla::SCI_APPENDTEXT, static_cast<unsigned long>(utf8.size()),
                        utf8.data());
  editor_.setReadOnly(true);
}

void ScintillaLogView::moveCaretToLastLine() {
  const long lines = send(editor_, QsciScintilla::SCI_GETLINECOUNT);
  editor_.SendScintilla(QsciScintilla::SCI_GOTOLINE, static_cast<unsigned long>(lines - 1));
}

void ScintillaLogView::setText(std::string_view utf8) {
  editor_.setReadOnly(false);
  const std::string text(utf8);
  editor_.SendScintilla(QsciScintilla::SCI_SETTEXT, 0UL, text.c_str());
  editor_.setReadOnly(true);
  // The first line survives any replacement of the text, and with it its note.
  editor_.clearAnnotations();
}

size_t ScintillaLogView::textLength() const {
  return static_cast<size_t>(send(editor_, QsciScintilla::SCI_GETLENGTH));
}

std::pair<size_t, size_t> ScintillaLogView::selection() const {
  return {static_cast<size_t>(send(editor_, QsciScintilla::SCI_GETSELECTIONSTART)),
          static_cast<size_t>(send(editor_, QsciScintilla::SCI_GETSELECTIONEND))};
}

void ScintillaLogView::select(size_t start, size_t end) {
  editor_.SendScintilla(QsciScintilla::SCI_SETSEL, static_cast<unsigned long>(start),
                        static_cast<long>(end));
  editor_.SendScintilla(QsciScintilla::SCI_SCROLLCARET);
}

std::optional<std::pair<size_t, size_t>> ScintillaLogView::findWholeWord(std::string_view keyword,
                                                                         size_t from) const {
  if (keyword.empty())
    return std::nullopt;
  // Searching moves Scintilla's target, not the selection: the user's selection stays.
  editor_.SendScintilla(QsciScintilla::SCI_SETSEARCHFLAGS, QsciScintilla::SCFIND_WHOLEWORD);
  editor_.SendScintilla(QsciScintilla::SCI_SETTARGETSTART, static_cast<unsigned long>(from));
  editor_.SendScintilla(QsciScintilla::SCI_SETTARGETEND, static_cast<unsigned long>(textLength()));
  const std::string text(keyword);
  const long found = static_cast<long>(editor_.SendScintilla(
      QsciScintilla::SCI_SEARCHINTARGET, static_cast<unsigned long>(text.size()), text.c_str()));
  if (found < 0)
    return std::nullopt;
  return std::pair{static_cast<size_t>(found),
                   static_cast<size_t>(send(editor_, QsciScintilla::SCI_GETTARGETEND))};
}

size_t ScintillaLogView::lineCount() const {
  // Scintilla's last line never ends with a line break.
  return static_cast<size_t>(send(editor_, QsciScintilla::SCI_GETLINECOUNT) - 1);
}

void ScintillaLogView::removeFirstLines(size_t count) {
  const long lines = send(editor_, QsciScintilla::SCI_GETLINECOUNT);
  const long end =
      count >= static_cast<size_t>(lines)
          ? send(editor_, QsciScintilla::SCI_GETLENGTH)
          : send(editor_, QsciScintilla::SCI_POSITIONFROMLINE, static_cast<unsigned long>(count));
  // Scintilla moves the selection and the first shown line back with the text behind a deletion,
  // so what the user is reading stays where it was on screen.
  editor_.setReadOnly(false);
  editor_.SendScintilla(QsciScintilla::SCI_DELETERANGE, 0UL, end);
  editor_.setReadOnly(true);
}

void ScintillaLogView::annotateLastLine(std::string_view utf8) {
  const long line = send(editor_, QsciScintilla::SCI_GETLINECOUNT) - 2;
  if (line < 0)
    return;
  editor_.annotate(static_cast<int>(line),
                   QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())), kNoteStyle);
}

} // namespace telvaro
