// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lines/dial_in.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace telvaro {

// The columns of the device list, in order.
enum class ConnectionColumn { Id, Device, Address, Port, ConnectedAt, LastSeen, Heartbeats, State };
inline constexpr int kConnectionColumnCount = 8;

// A column's caption and the text of one connection's cell (code page 936). Times are local,
// "2026-12-16 14:05:09".
std::string ConnectionColumnCaption(ConnectionColumn column);
std::string ConnectionCell(const DialInConnection &connection, ConnectionColumn column);

// The rows of the device list: one per connection in the order they came, each found by its
// connection ID at once, so that a heartbeat among a thousand devices touches one row.
class ConnectionTable {
public:
  // Where a connection landed: a new row goes at the end.
  struct Placed {
    size_t row = 0;
    bool added = false;
  };

  void reset(std::vector<DialInConnection> connections);
  // Takes the connection as it now is: its row is replaced, or a row is added for a new one.
  Placed place(const DialInConnection &connection);
  // Once more than `kept` connections have ended, the row of the one of them that came first: the
  // line forgets it too.
  std::optional<size_t> surplusEnded(size_t kept) const;
  void remove(size_t row);
  // The row of an ended connection of `device`: a device that registers anew is listed once, as
  // the line lists it.
  std::optional<size_t> endedRowOfDevice(const std::string &device) const;

  size_t size() const { return rows_.size(); }
  size_t endedCount() const { return offline_; }
  const DialInConnection &at(size_t row) const { return rows_[row]; }
  std::optional<size_t> rowOf(int64_t id) const;

private:
  void reindexFrom(size_t row);

  std::vector<DialInConnection> rows_;
  std::unordered_map<int64_t, size_t> rowOfId_;
  size_t offline_ = 0;
};

} // namespace telvaro
