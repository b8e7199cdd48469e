// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/scan_window.h"

#include "lines/scan_texts.h"
#include "ui/system_text.h"
#include "ui_scan_window.h"

#include <QCheckBox>

#include <array>
#include <utility>

namespace telvaro {

namespace {

// The serial page's baud rates, the boxes' order.
constexpr std::array<int32_t, 8> kBaudRates = {1200, 2400, 4800, 9600, 19200, 28800, 57600, 115200};

} // namespace

// Runs a scan from the dialog's inputs and lists what answers. startScan turns the boxes into a
// plan, checks it, and stays inside the scan's run() until that ends, while callbacks fill the
// progress bar, the note and the rows. scan_ is set only for that time, which is how the stop
// button and reject know whether there is a scan to stop. finds_ holds one entry per row in the
// same order, so a double-clicked row's index picks the find handed to choose_.
ScanWindow::ScanWindow(std::function<Line *()> selectedLine, SerialLine &serial,
                       std::function<void(const ScanFind &)> choose, QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::ScanWindow>()),
      selectedLine_(std::move(selectedLine)), serial_(serial), choose_(std::move(choose)) {
  ui_->setupUi(this);
  connect(ui_->Button_StartScan, &QPushButton::clicked, this, &ScanWindow::startScan);
  connect(ui_->Button_StopScan, &QPushButton::clicked, this, [this] {
    if (scan_)
      scan_->stop();
  });
  connect(ui_->ListView_ScanResults, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem *item) {
            const int row = ui_->ListView_ScanResults->indexOfTopLevelItem(item);
            if (row >= 0 && static_cast<size_t>(row) < finds_.size())
              choose_(finds_[static_cast<size_t>(row)]);
          });
}

ScanWindow::~ScanWindow() = default;

void ScanWindow::preset(const ScanSetting &setting) {
  // The boxes are found by name, 9600 as CheckBox_Baud9600, so each rate in kBaudRates needs its
  // box in the form. A rate outside the table leaves them all unticked.
  for (const int32_t baud : kBaudRates)
    findChild<QCheckBox *>(QStringLiteral("CheckBox_Baud%1").arg(baud))
        ->setChecked(baud == setting.baudRate);
  ui_->CheckBox_ParityNone->setChecked(setting.parity == SerialParity::None);
  ui_->CheckBox_ParityOdd->setChecked(setting.parity == SerialParity::Odd);
  ui_->CheckBox_ParityEven->setChecked(setting.parity == SerialParity::Even);
}

ScanPlan ScanWindow::plan() const {
  ScanPlan plan;
  std::vector<SerialParity> parities;
  for (const auto &[box, parity] : {std::pair{ui_->CheckBox_ParityNone, SerialParity::None},
                                    std::pair{ui_->CheckBox_ParityOdd, SerialParity::Odd},
                                    std::pair{ui_->CheckBox_ParityEven, SerialParity::Even}})
    if (box->isChecked())
      parities.push_back(parity);
  // Each ticked rate is paired with each ticked parity, rate by rate: 9600 and 19200 with None and
  // Even give 9600 None, 9600 Even, 19200 None, 19200 Even. Without a ticked rate or parity the
  // list is empty, which startScan refuses for the serial line.
  for (const int32_t baud : kBaudRates)
    if (findChild<QCheckBox *>(QStringLiteral("CheckBox_Baud%1").arg(baud))->isChecked())
      for (const SerialParity parity : parities)
        plan.settings.push_back({baud, parity});
  // The two ends may be entered in either order: 20 and 5 give stations 5 to 20.
  plan.firstStation =
      std::min(ui_->SpinBox_FirstStation->value(), ui_->SpinBox_LastStation->value());
  plan.lastStation =
      std::max(ui_->SpinBox_FirstStation->value(), ui_->SpinBox_LastStation->value());
  plan.registerText = toSystemText(ui_->EditBox_ScanRegister->text().trimmed());
  plan.marginMilliseconds = ui_->SpinBox_Margin->value();
  return plan;
}

// With the start button disabled, no click can begin a second scan and replace scan_ during the
// first; the locked inputs keep showing what is being scanned.
void ScanWindow::setRunning(bool running) {
  ui_->Button_StartScan->setEnabled(!running);
  ui_->Button_StopScan->setEnabled(running);
  for (QWidget *input : std::initializer_list<QWidget *>{
           ui_->GroupBox_BaudRates, ui_->GroupBox_Parities, ui_->SpinBox_FirstStation,
           ui_->SpinBox_LastStation, ui_->EditBox_ScanRegister, ui_->SpinBox_Margin})
    input->setEnabled(!running);
}

void ScanWindow::showFind(const ScanFind &find) {
  // The find and its row are added together, which keeps the row's index valid for finds_.
  finds_.push_back(find);
  auto *row = new QTreeWidgetItem(ui_->ListView_ScanResults);
  row->setText(0, QString::number(find.station));
  // A find without a setting leaves the rate and parity columns empty.
  if (find.setting) {
    row->setText(1, QString::number(find.setting->baudRate));
    row->setText(2, fromSystemText(ParityText(find.setting->parity)));
  }
  row->setText(3, fromSystemText(ScanAnswerText(framing_, find)));
}

void ScanWindow::startScan() {
  const ScanPlan chosen = plan();
  // A trial request for the first station tests the register text; an empty one means it cannot be
  // used. All checks come before the clearing below, so a refused start keeps the earlier results.
  if (ScanRequest(chosen.firstStation, chosen.registerText).empty()) {
    ui_->Label_ScanNote->setText(QStringLiteral("寄存器错误"));
    return;
  }
  Line *line = selectedLine_();
  // Compared by address: only the serial line has to be open and needs rates and parities, other
  // lines skip both checks.
  const bool serialLine = line == &serial_;
  if (serialLine && !serial_.isOpen()) {
    ui_->Label_ScanNote->setText(QStringLiteral("请先打开串口"));
    return;
  }
  if (serialLine && chosen.settings.empty()) {
    ui_->Label_ScanNote->setText(QStringLiteral("请选择波特率和校验位"));
    return;
  }
  ui_->ListView_ScanResults->clear();
  finds_.clear();
  ui_->Label_ScanNote->clear();
  // Kept for showFind, which words each answer by the framing read at the start of the scan.
  framing_ = line->framing();
  // Stays empty for a line other than the serial one, so the scan gets no port whose settings it
  // could switch.
  std::optional<ScanSerialPort> port;
  if (serialLine)
    port = ScanPortOf(serial_);

  ScanEvents events;
  events.progress = [this](const ScanProgress &progress) {
    ui_->ProgressBar_Scan->setMaximum(static_cast<int>(progress.total));
    ui_->ProgressBar_Scan->setValue(static_cast<int>(progress.done));
    ui_->Label_ScanProgress->setText(fromSystemText(ScanProgressText(progress)));
  };
  events.found = [this](const ScanFind &find) { showFind(find); };
  events.refused = [this](const ScanSetting &asked, const SerialSettings &kept,
                          const std::string &why) {
    ui_->Label_ScanNote->setText(fromSystemText(ScanRefusalText(asked, kept, why)));
  };
  // Stored in the member before run(), so that the stop button and reject can reach the scan while
  // run() is busy.
  scan_ = std::make_unique<BusScan>(*line, std::move(port), chosen, std::move(events));
  setRunning(true);
  const ScanSummary summary = scan_->run();
  scan_.reset();
  setRunning(false);
  // Only a finished scan fills the bar; one that ended otherwise leaves it where it stood.
  if (summary.end == ScanEnd::Finished)
    ui_->ProgressBar_Scan->setValue(ui_->ProgressBar_Scan->maximum());
  ui_->Label_ScanProgress->setText(fromSystemText(ScanSummaryText(summary)));
}

// scan_ is not reset here: when it is set, startScan is still in the middle of its work with it
// and destroys it once run() has returned.
void ScanWindow::reject() {
  if (scan_)
    scan_->stop();
  QDialog::reject();
}

} // namespace telvaro
