// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lines/connection_table.h"

#include <QAbstractTableModel>
#include <QTimer>
#include <unordered_map>
#include <vector>

namespace telvaro {

// The device list's rows for a table view. Changes are gathered and shown together a moment later:
// a fleet that connects at once, or a thousand devices' heartbeats, then cost one repaint, not one
// per event.
class DeviceTableModel : public QAbstractTableModel {
  Q_OBJECT

public:
  // The sort role gives numbers for the number columns.
  static constexpr int kSortRole = Qt::UserRole;
  // Slow enough to gather a burst, quick enough that the list looks live.
  static constexpr int kRefreshMilliseconds = 200;

  explicit DeviceTableModel(QObject *parent = nullptr);

  void reset(std::vector<DialInConnection> connections);
  // Shown at the next refresh.
  void note(const DialInConnection &connection);
  // Shows what was noted at once.
  void refresh();

  // While rows come and go the view moves its current row by itself; that is no choice of the
  // operator's.
  bool refreshing() const { return refreshing_; }
  size_t endedCount() const { return table_.endedCount(); }
  const DialInConnection &connectionAt(int row) const {
    return table_.at(static_cast<size_t>(row));
  }

  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
  // After a refresh or a reset: the rows are as the line last told.
  void refreshed();

private:
  void removeRow(size_t row);

  ConnectionTable table_;
  // The latest state of each connection changed since the last refresh, in the order they came.
  std::vector<DialInConnection> pending_;
  std::unordered_map<int64_t, size_t> pendingOfId_;
  QTimer refreshTimer_;
  bool refreshing_ = false;
};

} // namespace telvaro
