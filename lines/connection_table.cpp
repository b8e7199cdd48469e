// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/connection_table.h"

#include "frame/codepage.h"

#include <algorithm>
#include <ctime>

namespace telvaro {

namespace {

// Turns connections into caption and cell text for the device list, and keeps its rows in a vector
// beside a map from connection ID to row index. Resetting, placing and removing rows keep the map
// and a running count of ended rows in step with the vector, so a lookup by ID needs no scan. The
// searches for ended rows run from the front, so they find the earliest one.
std::string localTimeText(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

} // namespace

std::string ConnectionColumnCaption(ConnectionColumn column) {
  switch (column) {
  case ConnectionColumn::Id:
    return Cp936<"连接ID">();
  case ConnectionColumn::Device:
    return Cp936<"设备">();
  case ConnectionColumn::Address:
    return Cp936<"地址">();
  case ConnectionColumn::Port:
    return Cp936<"端口">();
  case ConnectionColumn::ConnectedAt:
    return Cp936<"连接时间">();
  case ConnectionColumn::LastSeen:
    return Cp936<"最后收到">();
  case ConnectionColumn::Heartbeats:
    return Cp936<"心跳">();
  // State leaves the switch by break, so the return after it also serves a value outside the enum.
  case ConnectionColumn::State:
    break;
  }
  return Cp936<"状态">();
}

std::string ConnectionCell(const DialInConnection &connection, ConnectionColumn column) {
  switch (column) {
  case ConnectionColumn::Id:
    return std::to_string(connection.id);
  case ConnectionColumn::Device:
    return connection.device;
  case ConnectionColumn::Address:
    return connection.address;
  case ConnectionColumn::Port:
    return std::to_string(connection.port);
  case ConnectionColumn::ConnectedAt:
    return localTimeText(connection.connectedAt);
  case ConnectionColumn::LastSeen:
    return localTimeText(connection.lastSeen);
  case ConnectionColumn::Heartbeats:
    return std::to_string(connection.heartbeats);
  case ConnectionColumn::State:
    break;
  }
  return connection.online ? Cp936<"在线">() : Cp936<"离线">();
}

void ConnectionTable::reset(std::vector<DialInConnection> connections) {
  rows_ = std::move(connections);
  // Counted afresh here; place and remove only adjust the count by one.
  offline_ = static_cast<size_t>(
      std::count_if(rows_.begin(), rows_.end(), [](const auto &row) { return !row.online; }));
  // reindexFrom only assigns entries, so IDs of the former rows would stay in the map without
  // this.
  rowOfId_.clear();
  reindexFrom(0);
}

ConnectionTable::Placed ConnectionTable::place(const DialInConnection &connection) {
  if (const auto row = rowOf(connection.id)) {
    DialInConnection &held = rows_[*row];
    // Compared before the row is overwritten, while its old state is still there; an unchanged
    // state leaves the count alone.
    if (held.online && !connection.online)
      ++offline_;
    else if (!held.online && connection.online)
      --offline_;
    held = connection;
    return {*row, false};
  }
  rows_.push_back(connection);
  rowOfId_[connection.id] = rows_.size() - 1;
  if (!connection.online)
    ++offline_;
  return {rows_.size() - 1, true};
}

std::optional<size_t> ConnectionTable::surplusEnded(size_t kept) const {
  // Past this test offline_ is at least 1, so the search below finds a row. With kept at 2, two
  // ended rows give none and three give the earliest.
  if (offline_ <= kept)
    return std::nullopt;
  const auto first =
      std::find_if(rows_.begin(), rows_.end(), [](const auto &row) { return !row.online; });
  return static_cast<size_t>(first - rows_.begin());
}

// `row` must be a valid index; it is not checked.
void ConnectionTable::remove(size_t row) {
  const auto removed = rows_.begin() + static_cast<std::ptrdiff_t>(row);
  if (!removed->online)
    --offline_;
  // The map entry goes first, because rows_.erase invalidates the iterator the ID is read through.
  rowOfId_.erase(removed->id);
  rows_.erase(removed);
  // Later rows moved up by one: removing row 1 of 4 puts old rows 2 and 3 at 1 and 2.
  reindexFrom(row);
}

std::optional<size_t> ConnectionTable::endedRowOfDevice(const std::string &device) const {
  const auto found = std::find_if(rows_.begin(), rows_.end(), [&device](const auto &row) {
    return !row.online && row.device == device;
  });
  if (found == rows_.end())
    return std::nullopt;
  return static_cast<size_t>(found - rows_.begin());
}

std::optional<size_t> ConnectionTable::rowOf(int64_t id) const {
  const auto found = rowOfId_.find(id);
  if (found == rowOfId_.end())
    return std::nullopt;
  return found->second;
}

void ConnectionTable::reindexFrom(size_t row) {
  for (; row < rows_.size(); ++row)
    rowOfId_[rows_[row].id] = row;
}

} // namespace telvaro
