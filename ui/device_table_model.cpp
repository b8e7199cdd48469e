// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/device_table_model.h"

#include "lines/tcp_server_line.h"
#include "ui/system_text.h"

#include <QColor>
#include <QScopedValueRollback>
#include <algorithm>

namespace telvaro {

// Gathers connection changes and applies them to the table in batches, telling the views of each
// change. note() keeps one pending state per connection and starts the timer; refresh() then
// updates known rows, appends new ones and drops ended ones, in that order. reset() replaces
// everything at once. Both keep refreshing_ set until after refreshed() is emitted, so its
// directly connected slots still see it as true.
DeviceTableModel::DeviceTableModel(QObject *parent) : QAbstractTableModel(parent) {
  refreshTimer_.setSingleShot(true);
  refreshTimer_.setInterval(kRefreshMilliseconds);
  connect(&refreshTimer_, &QTimer::timeout, this, &DeviceTableModel::refresh);
}

void DeviceTableModel::reset(std::vector<DialInConnection> connections) {
  const QScopedValueRollback marked(refreshing_, true);
  beginResetModel();
  table_.reset(std::move(connections));
  // Changes noted for the old list must not be applied to the new one.
  pending_.clear();
  pendingOfId_.clear();
  endResetModel();
  emit refreshed();
}

void DeviceTableModel::note(const DialInConnection &connection) {
  const auto [found, isNew] = pendingOfId_.try_emplace(connection.id, pending_.size());
  if (isNew)
    pending_.push_back(connection);
  else
    pending_[found->second] = connection;
  // A running timer is not restarted, or a steady stream of changes would put the refresh off for
  // good: notes at 0 and 150 ms are both shown at 200 ms.
  if (!refreshTimer_.isActive())
    refreshTimer_.start();
}

void DeviceTableModel::refresh() {
  const QScopedValueRollback marked(refreshing_, true);
  refreshTimer_.stop();
  std::vector<DialInConnection> added;
  std::vector<std::string> registered;
  for (const DialInConnection &connection : pending_) {
    const auto row = table_.rowOf(connection.id);
    // Worked out before place() stores the new state. It holds when a connection first gets its
    // device name, not for later changes to a row that already has one.
    const bool registers =
        connection.online && !connection.device.empty() && (!row || table_.at(*row).device.empty());
    if (registers)
      registered.push_back(connection.device);
    if (!row) {
      added.push_back(connection);
      continue;
    }
    table_.place(connection);
    // Row by row: a range over the whole list would have the sorted view sort all of it again.
    const int changed = static_cast<int>(*row);
    emit dataChanged(index(changed, 0), index(changed, kConnectionColumnCount - 1));
  }
  pending_.clear();
  pendingOfId_.clear();
  if (!added.empty()) {
    // New rows go in as one block at the end: with 10 rows and 3 new ones, 10 to 12 are announced.
    const int first = static_cast<int>(table_.size());
    beginInsertRows({}, first, first + static_cast<int>(added.size()) - 1);
    for (const DialInConnection &connection : added)
      table_.place(connection);
    endInsertRows();
  }
  // A device that has registered again replaces its ended rows. The row is looked up anew each
  // time, since a removal shifts those below it.
  for (const std::string &device : registered)
    while (const auto row = table_.endedRowOfDevice(device))
      removeRow(*row);
  while (const auto row = table_.surplusEnded(TcpServerLine::kOfflineKept))
    removeRow(*row);
  emit refreshed();
}

void DeviceTableModel::removeRow(size_t row) {
  beginRemoveRows({}, static_cast<int>(row), static_cast<int>(row));
  table_.remove(row);
  endRemoveRows();
}

int DeviceTableModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : static_cast<int>(table_.size());
}

int DeviceTableModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : kConnectionColumnCount;
}

QVariant DeviceTableModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= rowCount())
    return {};
  const DialInConnection &connection = connectionAt(index.row());
  const auto column = static_cast<ConnectionColumn>(index.column());
  // As text, 10 would sort before 9, so these columns give numbers.
  if (role == kSortRole) {
    switch (column) {
    case ConnectionColumn::Id:
      return QVariant::fromValue<qlonglong>(connection.id);
    case ConnectionColumn::Port:
      return connection.port;
    case ConnectionColumn::Heartbeats:
      return QVariant::fromValue<qlonglong>(connection.heartbeats);
    default:
      break;
    }
    return fromSystemText(ConnectionCell(connection, column));
  }
  if (role == Qt::DisplayRole)
    return fromSystemText(ConnectionCell(connection, column));
  if (role == Qt::ForegroundRole && !connection.online)
    return QColor(Qt::gray);
  return {};
}

QVariant DeviceTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
    return {};
  return fromSystemText(ConnectionColumnCaption(static_cast<ConnectionColumn>(section)));
}

} // namespace telvaro
