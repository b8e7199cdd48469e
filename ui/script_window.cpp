// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/script_window.h"

#include "scripts/script_store.h"
#include "ui/message_box.h"
#include "ui/system_text.h"
#include "ui_script_window.h"

#include <filesystem>

namespace telvaro {

namespace {

// Help texts: their lines stand apart by an empty line.
QString helpText(std::initializer_list<const char *> lines, bool endsWithBreak) {
  // The separator goes in before a line, and only once there is text, so "a" and "b" give "a", an
  // empty line and "b", with no breaks before the first line or after the last.
  QString text;
  for (const char *line : lines) {
    if (!text.isEmpty())
      text += QStringLiteral("\n\n");
    text += QString::fromUtf8(line);
  }
  return endsWithBreak ? text + QLatin1Char('\n') : text;
}

// Field and label change together, because form() later reads the shown state back from the field
// alone.
void setShown(QWidget *field, QWidget *label, bool shown) {
  field->setVisible(shown);
  label->setVisible(shown);
}

} // namespace

// The window keeps a reference to the store, which must outlive it. refreshList is called without
// a test for an empty function, so callers must pass one that can be called.
ScriptWindow::ScriptWindow(ScriptStore &store, std::function<void()> refreshList, QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::ScriptWindow>()), store_(store),
      refreshList_(std::move(refreshList)) {
  ui_->setupUi(this);
  setFixedSize(637, 376);
  ui_->TextEdit_HelpRegister->setPlainText(helpText(
      {"与组态软件的寄存器写法相同，填十进制寄存器地址，寄存器为起始地址+1.", "如：",
       "功能码03H或06H，起始地址0000H，则填：40001；", "功能码04H，起始地址000AH，则填：30011；",
       "功能码01H或05H，起始地址0002H，则填：00003；", "功能码02H，起始地址0003H，则填：10004。"},
      false));
  // CD AB swaps the two 16-bit words and leaves the bytes inside each word alone: 123456 is
  // 0x0001E240, so it reads 0xE240 0x0001.
  ui_->TextEdit_HelpDataType->setPlainText(
      helpText({"AB CD：大端在前", "CD AB：小端在前", "如：",
                "4字节无符号整数(AB CD)：123456 为 0x0001 0xE240",
                "4字节无符号整数(CD AB)：123456 为 0xE240 0x0001",
                "4字节有符号整数(AB CD)：-123456为 0xFFFE 0x1DC0",
                "4字节有符号整数(CD AB)：-123456为 0x1DC0 0xFFFE"},
               false));
  ui_->TextEdit_HelpFormula->setPlainText(
      helpText({"公式中的‘%s’为占位符，是固定字段.", "如：", "加：%s+10", "减：%s-10", "乘：%s*10",
                "除：%s/10", "余数：%s%10"},
               true));
  // The index is the station less one: index 0 is station 1. ScriptForm::station holds this index,
  // not the station's number.
  for (int station = 1; station <= kScriptStationCount; ++station)
    ui_->ComboBox_ScriptStation->addItem(QString::number(station));
  // Filling a combo box can select its first item by itself. Index -1 makes the operator choose a
  // station and reaches the form check as "nothing chosen".
  ui_->ComboBox_ScriptStation->setCurrentIndex(-1);

  // Only the operator's choices run the data and value type rules; the register rule also runs
  // when the program sets the text.
  connect(ui_->ComboBox_ScriptDataType, &QComboBox::activated, this,
          &ScriptWindow::onDataTypeChosen);
  connect(ui_->ComboBox_ScriptValueType, &QComboBox::activated, this,
          &ScriptWindow::onValueTypeChosen);
  connect(ui_->EditBox_ScriptRegister, &QLineEdit::textChanged, this,
          &ScriptWindow::onRegisterChanged);
  connect(ui_->Button_ScriptOk, &QPushButton::clicked, this, &ScriptWindow::onOkClicked);
}

// Defined here and not in the header, because the unique_ptr can delete Ui::ScriptWindow only
// where that type is complete.
ScriptWindow::~ScriptWindow() = default;

// The fields are filled while the window is still hidden; exec() then blocks until the dialog is
// accepted or rejected.
void ScriptWindow::open(const std::optional<std::filesystem::path> &path) {
  prepare(path);
  exec();
}

// Without a path only opened_ changes and the fields keep what they hold.
void ScriptWindow::prepare(const std::optional<std::filesystem::path> &path) {
  opened_ = path;
  if (path) {
    const ScriptRecord stored = store_.read(*path);
    show(formFromRecord(stored));
    // The device does not travel through show() and form(): it goes from the record to its box
    // here, and from the box to the record in onOkClicked().
    ui_->EditBox_Device->setText(fromSystemText(stored.device));
    // A change is saved to the opened file whatever the name box says, so the name is not open to
    // typing.
    ui_->EditBox_ScriptName->setReadOnly(true);
  }
}

// Fills the widgets and, unlike QDialog::show(), does not bring the window up. Setting an index
// does not emit activated, so the data and value type rules stay silent here.
void ScriptWindow::show(const ScriptForm &form) {
  ui_->EditBox_ScriptName->setText(fromSystemText(form.name));
  ui_->ComboBox_ScriptStation->setCurrentIndex(form.station);
  ui_->ComboBox_ScriptDataType->setCurrentIndex(form.dataType);
  // A changed text runs onRegisterChanged() at once, on half-filled widgets, and that sets the
  // access box. The access lines must therefore come later, so that the form's own values win.
  ui_->EditBox_ScriptRegister->setText(fromSystemText(form.registerText));
  ui_->ComboBox_ScriptValueType->setCurrentIndex(form.valueType);
  ui_->ComboBox_ScriptDecimals->setCurrentIndex(form.decimals);
  ui_->ComboBox_ScriptAccess->setCurrentIndex(form.access);
  ui_->ComboBox_ScriptAccess->setEnabled(form.accessEnabled);
  ui_->EditBox_ScriptUpFormula->setText(fromSystemText(form.upstreamFormula));
  ui_->EditBox_ScriptDownFormula->setText(fromSystemText(form.downstreamFormula));
  showFieldVisibility(form);
}

void ScriptWindow::showFieldVisibility(const ScriptForm &form) {
  setShown(ui_->ComboBox_ScriptValueType, ui_->Label_ScriptValueType, form.valueTypeShown);
  setShown(ui_->ComboBox_ScriptDecimals, ui_->Label_ScriptDecimals, form.decimalsShown);
  setShown(ui_->EditBox_ScriptUpFormula, ui_->Label_ScriptUpFormula, form.upstreamShown);
  setShown(ui_->EditBox_ScriptDownFormula, ui_->Label_ScriptDownFormula, form.downstreamShown);
}

// Takes a snapshot of the widgets for the rules, the check and the save. Hidden fields are read
// too, with their shown flags beside them, and a combo box without a choice gives -1.
ScriptForm ScriptWindow::form() const {
  ScriptForm form;
  form.name = toSystemText(ui_->EditBox_ScriptName->text());
  form.station = ui_->ComboBox_ScriptStation->currentIndex();
  form.dataType = ui_->ComboBox_ScriptDataType->currentIndex();
  form.registerText = toSystemText(ui_->EditBox_ScriptRegister->text());
  form.valueType = ui_->ComboBox_ScriptValueType->currentIndex();
  form.decimals = ui_->ComboBox_ScriptDecimals->currentIndex();
  form.access = ui_->ComboBox_ScriptAccess->currentIndex();
  form.upstreamFormula = toSystemText(ui_->EditBox_ScriptUpFormula->text());
  form.downstreamFormula = toSystemText(ui_->EditBox_ScriptDownFormula->text());
  // isVisibleTo: the window's own state, also before it is shown.
  form.valueTypeShown = ui_->ComboBox_ScriptValueType->isVisibleTo(this);
  form.decimalsShown = ui_->ComboBox_ScriptDecimals->isVisibleTo(this);
  form.upstreamShown = ui_->EditBox_ScriptUpFormula->isVisibleTo(this);
  form.downstreamShown = ui_->EditBox_ScriptDownFormula->isVisibleTo(this);
  form.accessEnabled = ui_->ComboBox_ScriptAccess->isEnabled();
  return form;
}

// The rule works on a snapshot, and only its visibility flags go back to the widgets. A value the
// rule changed in the snapshot would not reach the screen.
void ScriptWindow::onDataTypeChosen() {
  ScriptForm current = form();
  applyDataTypeRule(current);
  showFieldVisibility(current);
}

void ScriptWindow::onValueTypeChosen() {
  ScriptForm current = form();
  applyValueTypeRule(current);
  showFieldVisibility(current);
}

// Here only the access choice and its enabled state go back. Neither touches the register text, so
// the slot does not set itself off again.
void ScriptWindow::onRegisterChanged() {
  ScriptForm current = form();
  applyRegisterRule(current);
  ui_->ComboBox_ScriptAccess->setEnabled(current.accessEnabled);
  ui_->ComboBox_ScriptAccess->setCurrentIndex(current.access);
}

void ScriptWindow::onOkClicked() {
  const ScriptForm current = form();
  // The second argument is true for a new script. A message means the form is refused: nothing has
  // been written yet and the window stays open with its entries.
  if (const auto message = checkScriptForm(current, !opened_, store_)) {
    showMessage(this, fromSystemText(message->text), fromSystemText(message->caption));
    return;
  }
  // A folder that already exists is no error, and a real failure is not reported here; the result
  // of the write below decides what the operator is told.
  std::error_code ignored;
  std::filesystem::create_directories(store_.folder(), ignored);
  const std::filesystem::path file = opened_ ? *opened_ : store_.pathFor(current.name);
  ScriptRecord record = recordFromForm(current, file);
  // Blanks around an ID typed or pasted are no part of it.
  record.device = toSystemText(ui_->EditBox_Device->text().trimmed());
  const bool written = store_.write(record) == ScriptStore::WriteResult::Written;
  showMessage(this, written ? QStringLiteral("脚本操作完成！") : QStringLiteral("脚本创建失败！"),
              QStringLiteral("提示"));
  refreshList_();
  // After a failed write the window stays open, so the entries are still there for another try.
  // accept() ends the exec() in open().
  if (written)
    accept();
}

} // namespace telvaro
