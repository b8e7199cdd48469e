// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lines/bus_scan.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

namespace Ui {
class ScanWindow;
}

namespace telvaro {

// The dialog that scans the selected line for devices and lists those that answer.
class ScanWindow : public QDialog {
  Q_OBJECT

public:
  // `selectedLine` gives the line chosen in the main window when a scan starts; when it is
  // `serial`, the scan switches that port's settings. `choose` takes a double-clicked row.
  ScanWindow(std::function<Line *()> selectedLine, SerialLine &serial,
             std::function<void(const ScanFind &)> choose, QWidget *parent = nullptr);
  ~ScanWindow() override;

  // Ticks the boxes of the setting the serial page shows.
  void preset(const ScanSetting &setting);
  // Button_StartScan: runs the scan; returns when it has ended.
  void startScan();

protected:
  // Closing the dialog ends a scan under way first.
  void reject() override;

private:
  ScanPlan plan() const;
  void showFind(const ScanFind &find);
  void setRunning(bool running);

  std::unique_ptr<Ui::ScanWindow> ui_;
  std::function<Line *()> selectedLine_;
  SerialLine &serial_;
  std::function<void(const ScanFind &)> choose_;
  std::unique_ptr<BusScan> scan_;
  Framing framing_ = Framing::Rtu;
  // The rows' finds, by row.
  std::vector<ScanFind> finds_;
};

} // namespace telvaro
