// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lines/dial_in.h"

#include <QWidget>
#include <functional>
#include <memory>

class QSortFilterProxyModel;

namespace Ui {
class DeviceWindow;
}

namespace telvaro {

class DeviceTableModel;
class SettingsFile;
class TcpServerLine;

// The devices dialled in to the server line, and the line's dial-in settings. One per main window,
// opened beside it.
class DeviceWindow : public QWidget {
  Q_OBJECT

public:
  // `target` is told the connection the operator selects.
  using TargetHandler = std::function<void(const DialInConnection &connection)>;

  DeviceWindow(TcpServerLine &line, SettingsFile &settings, TargetHandler target,
               QWidget *parent = nullptr);
  ~DeviceWindow() override;

  // A connection as it is after an event of the line.
  void noteConnection(const DialInConnection &connection);
  // Shows the changes noted so far at once, not at the next refresh.
  void refresh();

private:
  void showOptions(const DialInOptions &options);
  // The options as the controls set them; none while the heartbeat box holds no hex bytes.
  std::optional<DialInOptions> chosenOptions() const;
  void applyOptions();
  void onRowChosen(const QModelIndex &index);
  void onContextMenu(const QPoint &position);
  void showCount();

  std::unique_ptr<Ui::DeviceWindow> ui_;
  TcpServerLine &line_;
  SettingsFile &settings_;
  TargetHandler target_;
  DeviceTableModel *model_ = nullptr;
  QSortFilterProxyModel *sorted_ = nullptr;
};

} // namespace telvaro
