// SPDX-License-Identifier: GPL-3.0-or-later
// The scan dialog of the main window.
#include "frame/numbers.h"
#include "lines/serial_line.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/scan_window.h"
#include "ui/system_text.h"
#include "ui_main_window.h"

namespace telvaro {

// Opens the scan dialog, unless repeated sending or script polling is ticked, and copies a chosen
// find back into the main window's boxes. The line is looked up through a callback, so it is the
// one selected when a scan starts.
void MainWindow::onScanClicked() {
  // Their exchanges would cut the scan's waits short.
  if (ui_->CheckBox_RepeatSend->isChecked() || ui_->CheckBox_ScriptPolling->isChecked()) {
    showMessage(this, QStringLiteral("请先停止循环发送和脚本轮询"), QStringLiteral("提示"));
    return;
  }
  ScanWindow window([this] { return lineFor(selectedLine()); }, *serial_,
                    [this](const ScanFind &find) {
                      // The boxes count from 0 and stations from 1, so station 1 selects index 0.
                      ui_->ComboBox_Station->setCurrentIndex(find.station - 1);
                      if (!find.setting)
                        return;
                      ui_->ComboBox_BaudRate->setCurrentText(
                          QString::number(find.setting->baudRate));
                      // The parity's number serves as the box's index, here and in preset below,
                      // so both must keep the same order.
                      ui_->ComboBox_Parity->setCurrentIndex(static_cast<int>(find.setting->parity));
                      // An open port follows its page.
                      if (serial_->isOpen())
                        serial_->changeSpeed(find.setting->baudRate, find.setting->parity);
                    },
                    this);
  window.setObjectName(QStringLiteral("ScanWindow"));
  // currentIndex is -1 when nothing is selected; max turns that into 0, the first parity.
  window.preset({ReadInteger(toSystemText(ui_->ComboBox_BaudRate->currentText())),
                 static_cast<SerialParity>(std::max(0, ui_->ComboBox_Parity->currentIndex()))});
  window.exec();
}

} // namespace telvaro
