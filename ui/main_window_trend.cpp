// SPDX-License-Identifier: GPL-3.0-or-later
// The trend chart and the data recorder on the script page: both keep what polling gives, the
// list only shows it until the next pass.
#include "app/settings.h"
#include "frame/codepage.h"
#include "log/log_file.h"
#include "log/traffic_log.h"
#include "scripts/data_recorder.h"
#include "scripts/trend_history.h"
#include "ui/main_window.h"
#include "ui/system_text.h"
#include "ui/trend_window.h"
#include "ui_main_window.h"

#include <QFile>

namespace telvaro {

void MainWindow::wireTrendAndRecorder() {
  history_ = std::make_unique<TrendHistory>();
  const std::string contents = settings_->contents();
  recorder_ = std::make_unique<DataRecorder>(
      runDirectory_ / "data", PositiveSetting(contents, kLogKeepDaysEntry, kDefaultLogKeepDays),
      clock_);
  recorder_->removeExpired();
  ui_->CheckBox_RecordData->setChecked(SettingsFile::isOn(contents, kRecordDataEntry));
  connect(ui_->CheckBox_RecordData, &QCheckBox::clicked, this,
          [this](bool on) { settings_->saveSwitch(kRecordDataEntry, on); });
  connect(ui_->Button_Trend, &QPushButton::clicked, this, &MainWindow::openTrendWindow);
  poller_->onResult([this](const PollResult &result) { keepResult(result); });
}

void MainWindow::keepResult(const PollResult &result) {
  history_->add(result);
  if (!ui_->CheckBox_RecordData->isChecked() || recorder_->record(result))
    return;
  // Said once: the box is off until the operator ticks it again. The choice in setup.ini stays,
  // as for the log file, so that the next start tries again.
  ui_->CheckBox_RecordData->setChecked(false);
  log_->appendLine(Cp936<"无法写入数据文件: ">() + Utf8ToCp936(recorder_->error()));
}

void MainWindow::openTrendWindow() {
  if (!trendWindow_)
    trendWindow_ =
        new TrendWindow(*history_, QFile::decodeName(runDirectory_.native().c_str()), this);
  trendWindow_->show();
  trendWindow_->raise();
  trendWindow_->activateWindow();
}

} // namespace telvaro
