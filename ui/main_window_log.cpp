// SPDX-License-Identifier: GPL-3.0-or-later
// The log view's ceiling, its file and its context menu.
#include "app/settings.h"
#include "log/log_file.h"
#include "log/traffic_log.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/system_text.h"
#include "ui_main_window.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QSaveFile>

namespace telvaro {

// Sets up how much log is kept, where it is written and what its context menu offers, and saves
// the shown text on request. wireLogKeeping reads the settings once, prepares the log file and
// ends by bringing the menu tick and the log's target to the stored choice. From then on a click
// on the tick saves the choice and redirects the log through writeLogToFile, while a failing file
// only clears the tick. saveLog is independent of that file: it takes its text from the view.
void MainWindow::wireLogKeeping() {
  const std::string contents = settings_->contents();
  log_->setMaxLines(static_cast<size_t>(
      PositiveSetting(contents, kLogMaxLinesEntry, static_cast<int>(kDefaultMaxLogLines))));
  // logFile_ owns the file object and log_ gets only a raw pointer to it, so it has to exist
  // before writeLogToFile runs.
  logFile_ = std::make_unique<LogFile>(
      runDirectory_ / "log", PositiveSetting(contents, kLogKeepDaysEntry, kDefaultLogKeepDays),
      clock_);
  logFile_->removeExpired();

  QsciScintilla *view = ui_->CodeStyleEdit_Log;
  logMenu_ = new QMenu(view);
  logMenu_->setObjectName(QStringLiteral("Menu_Log"));
  auto addItem = [this](const char *name, const QString &text, auto slot) {
    QAction *action = logMenu_->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  QAction *copy = addItem("Action_LogCopy", QStringLiteral("复制"), [view] { view->copy(); });
  addItem("Action_LogSelectAll", QStringLiteral("全选"), [view] { view->selectAll(); });
  addItem("Action_LogSave", QStringLiteral("保存日志..."), [this] { saveLog(); });
  // The triggered signal comes from the operator's click and not from setChecked, so ticking or
  // unticking from code neither saves the switch nor redirects the log.
  logToFile_ = addItem("Action_LogToFile", QStringLiteral("记录到文件"), [this](bool on) {
    settings_->saveSwitch(kLogToFileEntry, on);
    writeLogToFile(on);
  });
  logToFile_->setCheckable(true);
  addItem("Action_LogClear", QStringLiteral("清空"), [this] { log_->clear(); });

  // The selection can change between two openings of the menu, so Copy is enabled or greyed each
  // time it is about to show.
  connect(logMenu_, &QMenu::aboutToShow, this,
          [copy, view] { copy->setEnabled(view->hasSelectedText()); });
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  // A scroll area reports the position on its viewport.
  connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint &position) {
    logMenu_->popup(view->viewport()->mapToGlobal(position));
  });

  // A file that fails switches itself off; the operator's choice in setup.ini stays.
  log_->onFileFailed([this] { logToFile_->setChecked(false); });
  const bool on = SettingsFile::isOn(contents, kLogToFileEntry);
  // setChecked does not reach the action's slot, hence the explicit writeLogToFile call after it.
  logToFile_->setChecked(on);
  writeLogToFile(on);
}

// A null target stands for no file; logFile_ itself stays alive, so logging can be switched on
// again later.
void MainWindow::writeLogToFile(bool on) { log_->writeTo(on ? logFile_.get() : nullptr); }

// The suggested name takes its time from clock_, cut to whole seconds: at 14:07:09 it ends in
// -140709.log.
void MainWindow::saveLog() {
  const QDateTime now = QDateTime::fromSecsSinceEpoch(
      std::chrono::duration_cast<std::chrono::seconds>(clock_().time_since_epoch()).count());
  // The dialog speaks QString; only the folder it starts in crosses, not a file the program opens.
  const QString folder = fromNativePath(runDirectory_);
  const QString suggested =
      QDir(folder).filePath(now.toString(QStringLiteral("'telvaro-'yyyyMMdd-HHmmss'.log'")));
  QFileDialog dialog(this, QStringLiteral("保存日志"), folder,
                     QStringLiteral("日志文件 (*.log);;所有文件 (*)"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.selectFile(suggested);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return;

  // QSaveFile writes to a temporary file and replaces the chosen one only in commit(). When
  // opening, a short write or the commit fails, a file already there keeps its old contents.
  QSaveFile file(dialog.selectedFiles().constFirst());
  const QByteArray text = ui_->CodeStyleEdit_Log->text().toUtf8();
  if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
    return;
  showMessage(this, QStringLiteral("保存日志失败：%1").arg(file.errorString()),
              QStringLiteral("错误提示"), QMessageBox::Critical);
}

} // namespace telvaro
