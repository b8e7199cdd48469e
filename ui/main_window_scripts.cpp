// SPDX-License-Identifier: GPL-3.0-or-later
// The script page of the main window: the list, the editor buttons and polling.
#include "scripts/script_store.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/script_window.h"
#include "ui/system_text.h"
#include "ui_main_window.h"

#include <QCoreApplication>

namespace telvaro {

namespace {

// Lists the scripts, opens the editor for them, deletes them, and gives polling its line, its tick
// and a place for its results. The list's columns are addressed by the numbers below, with the
// path column hidden. refreshScripts passes this window as the ScriptRows to fill, and scriptRows_
// maps each path's native bytes to its row, so that showResult finds the row a result belongs to.
// The list and the map must change together.
enum ScriptColumn { Name = 0, Value = 1, Path = 2, SentFrame = 3, ReceivedFrame = 4 };

} // namespace

void MainWindow::wireScriptPage() {
  auto *list = ui_->ListView_Scripts;
  list->setColumnWidth(Name, 100);
  list->setColumnWidth(Value, 100);
  list->setColumnWidth(SentFrame, 200);
  list->setColumnWidth(ReceivedFrame, 200);
  list->setColumnHidden(Path, true);

  connect(ui_->Button_NewScript, &QPushButton::clicked, this, &MainWindow::onNewScriptClicked);
  connect(ui_->Button_EditScript, &QPushButton::clicked, this, &MainWindow::onEditScriptClicked);
  connect(ui_->Button_DeleteScript, &QPushButton::clicked, this,
          &MainWindow::onDeleteScriptClicked);
  // clicked is sent for the operator's clicks only; a setChecked from code does not reach the
  // poller this way.
  connect(ui_->CheckBox_ScriptPolling, &QCheckBox::clicked, this,
          [this](bool ticked) { poller_->onScriptPollingClicked(ticked); });
}

// The callback handles pending events, so other slots of the window can run in the middle of a
// refresh.
void MainWindow::refreshScripts() {
  refreshScriptList(*scripts_, static_cast<ScriptRows &>(*this),
                    [] { QCoreApplication::processEvents(); });
}

// Clearing the list deletes its items, so the map goes with it; otherwise showResult would write
// through pointers to deleted rows.
void MainWindow::clearRows() {
  ui_->ListView_Scripts->clear();
  scriptRows_.clear();
}

void MainWindow::appendRow(const std::string &name, const std::filesystem::path &path) {
  // The list given as parent owns the row and appends it at the end; scriptRows_ only points to
  // it.
  auto *row = new QTreeWidgetItem(ui_->ListView_Scripts);
  row->setText(Name, fromSystemText(name));
  row->setText(Path, fromNativePath(path));
  // The column's text cannot hold a file name that is not UTF-8; the row keeps the exact bytes.
  const QByteArray nativePath = QByteArray::fromStdString(path.native());
  row->setData(Path, Qt::UserRole, nativePath);
  scriptRows_.insert(nativePath, row);
}

// Reads the bytes stored by appendRow, not the column's text, so the path names the same file even
// where the text could not show it exactly.
std::filesystem::path MainWindow::scriptPathOf(const QTreeWidgetItem &row) {
  return row.data(Path, Qt::UserRole).toByteArray().toStdString();
}

QTreeWidgetItem *MainWindow::selectedScriptRow() const {
  const auto selected = ui_->ListView_Scripts->selectedItems();
  return selected.isEmpty() ? nullptr : selected.front();
}

void MainWindow::onNewScriptClicked() {
  ScriptWindow editor(
      *scripts_, [this] { refreshScripts(); }, this);
  editor.open(std::nullopt);
}

void MainWindow::onEditScriptClicked() {
  const QTreeWidgetItem *row = selectedScriptRow();
  if (!row) {
    showMessage(this, QStringLiteral("请选择要操作的脚本"), QStringLiteral("提示"));
    return;
  }
  ScriptWindow editor(
      *scripts_, [this] { refreshScripts(); }, this);
  // The path is a copy, made before the editor opens. The editor's callback can refresh the list,
  // which deletes the row, so the row must not be used after this call.
  editor.open(scriptPathOf(*row));
}

void MainWindow::onDeleteScriptClicked() {
  const QTreeWidgetItem *row = selectedScriptRow();
  if (!row) {
    showMessage(this, QStringLiteral("请选择要操作的脚本"), QStringLiteral("提示"));
    return;
  }
  if (!scripts_->remove(scriptPathOf(*row))) {
    showMessage(this, QStringLiteral("删除脚本失败！"), QStringLiteral("提示"));
    return;
  }
  showMessage(this, QStringLiteral("删除脚本成功！"), QStringLiteral("提示"));
  // Only a successful removal rebuilds the list; after a failure the rows and the selection stay
  // as they were. The row pointer is invalid from here on.
  refreshScripts();
}

// Follows the radio buttons at the moment of the call and gives null when none of the three is
// checked.
Line *MainWindow::lineForPolling() {
  if (ui_->RadioBox_Serial->isChecked())
    return lineFor(LineKind::Serial);
  if (ui_->RadioBox_TcpServer->isChecked())
    return lineFor(LineKind::TcpServer);
  if (ui_->RadioBox_TcpClient->isChecked())
    return lineFor(LineKind::TcpClient);
  return nullptr;
}

bool MainWindow::isPollingTicked() const { return ui_->CheckBox_ScriptPolling->isChecked(); }

void MainWindow::showResult(const std::filesystem::path &path, const std::string &value,
                            const std::string &frame, const std::string &answer) {
  // value() gives null for a path without a row, for instance when the list was rebuilt without
  // that script; such a result is not shown.
  QTreeWidgetItem *row = scriptRows_.value(QByteArray::fromStdString(path.native()));
  if (!row)
    return;
  row->setText(Value, fromSystemText(value));
  row->setText(SentFrame, fromSystemText(frame));
  row->setText(ReceivedFrame, fromSystemText(answer));
}

// The polling box is left out on purpose of use: it stays enabled, so polling can still be
// unticked while the rest is locked.
void MainWindow::setScriptControlsEnabled(bool enabled) {
  ui_->Button_NewScript->setEnabled(enabled);
  ui_->Button_EditScript->setEnabled(enabled);
  ui_->Button_DeleteScript->setEnabled(enabled);
  ui_->CheckBox_RepeatSend->setEnabled(enabled);
}

void MainWindow::serveEvents() { QCoreApplication::processEvents(); }

} // namespace telvaro
