// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/connection_table.h"

#include "frame/codepage.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace telvaro {
namespace {

using namespace std::chrono_literals;

// Tests the table of dial-in connections: the text of its cells and captions, and how rows are
// placed, found and removed. Connections are built here with a device name derived from the ID, so
// connection 3 is "DTU3" and lookups by device can be predicted. `ids` reads the rows in order and
// checks the lookup by ID against every row on the way, so the tests that use it also cover the
// index.
DialInConnection connection(int64_t id, bool online = true) {
  DialInConnection made;
  made.id = id;
  made.device = "DTU" + std::to_string(id);
  made.online = online;
  return made;
}

std::vector<int64_t> ids(const ConnectionTable &table) {
  std::vector<int64_t> found;
  for (size_t row = 0; row < table.size(); ++row) {
    found.push_back(table.at(row).id);
    // Removing a row shifts the ones behind it. This check catches an index that still points to
    // the old places.
    EXPECT_EQ(table.rowOf(table.at(row).id), row) << "index of connection " << table.at(row).id;
  }
  return found;
}

TEST(ConnectionTable, CellsShowEachColumnInLocalTime) {
  // The times read the same wherever the test runs.
  const char *zone = std::getenv("TZ");
  // Copied because `setenv` may invalidate the text that `getenv` returned. Afterwards `zone`
  // serves only to tell an unset variable from an empty one.
  const std::string saved = zone ? zone : "";
  setenv("TZ", "UTC", 1);
  // Makes the C library take over the new TZ value; conversions to local time might otherwise keep
  // the old zone.
  tzset();

  DialInConnection device;
  device.id = 17;
  device.device = "DTU0003";
  device.address = "::ffff:127.0.0.1";
  device.port = 50123;
  device.connectedAt = std::chrono::system_clock::time_point(1'797'000'309s);
  // 3659 seconds later: 14:45:09 becomes 15:46:08, so hour, minute and second all differ between
  // the two time columns.
  device.lastSeen = device.connectedAt + 3'600s + 59s;
  device.heartbeats = 42;
  const std::pair<ConnectionColumn, const char *> cells[] = {
      {ConnectionColumn::Id, "17"},
      {ConnectionColumn::Device, "DTU0003"},
      {ConnectionColumn::Address, "::ffff:127.0.0.1"},
      {ConnectionColumn::Port, "50123"},
      {ConnectionColumn::ConnectedAt, "2026-12-11 14:45:09"},
      {ConnectionColumn::LastSeen, "2026-12-11 15:46:08"},
      {ConnectionColumn::Heartbeats, "42"},
      {ConnectionColumn::State, "在线"},
  };
  // Cells come in code page 936 and are converted to compare with the UTF-8 literals. EXPECT goes
  // on after a failure, so the zone is put back below in that case too.
  for (const auto &[column, text] : cells)
    EXPECT_EQ(Cp936ToUtf8(ConnectionCell(device, column)), text) << static_cast<int>(column);
  device.online = false;
  EXPECT_EQ(Cp936ToUtf8(ConnectionCell(device, ConnectionColumn::State)), "离线");

  if (zone)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(ConnectionTable, CaptionsInColumnOrder) {
  std::string captions;
  for (int column = 0; column < kConnectionColumnCount; ++column)
    captions += Cp936ToUtf8(ConnectionColumnCaption(static_cast<ConnectionColumn>(column))) + "|";
  EXPECT_EQ(captions, "连接ID|设备|地址|端口|连接时间|最后收到|心跳|状态|");
}

TEST(ConnectionTable, AnEventReplacesItsOwnRowAndANewConnectionGoesLast) {
  ConnectionTable table;
  table.reset({connection(3), connection(5, false), connection(9)});
  EXPECT_EQ(ids(table), (std::vector<int64_t>{3, 5, 9}));

  // The row for 5 was offline. The new connection replaces it whole, so it turns online and takes
  // the heartbeat count while keeping its place.
  DialInConnection beat = connection(5);
  beat.heartbeats = 7;
  const auto placed = table.place(beat);
  EXPECT_EQ(placed.row, 1u);
  EXPECT_FALSE(placed.added);
  EXPECT_EQ(table.at(1).heartbeats, 7);
  EXPECT_TRUE(table.at(1).online);

  const auto added = table.place(connection(12));
  EXPECT_EQ(added.row, 3u);
  EXPECT_TRUE(added.added);
  EXPECT_EQ(ids(table), (std::vector<int64_t>{3, 5, 9, 12}));
  EXPECT_FALSE(table.rowOf(4));
}

TEST(ConnectionTable, EndedConnectionsBeyondTheKeptNumberGoFirstComeFirst) {
  ConnectionTable table;
  table.reset({connection(1), connection(2, false), connection(3), connection(4)});
  EXPECT_FALSE(table.surplusEnded(1)) << "one ended, one kept";

  // Connection 2 had ended first, then 3, then 1. With one to keep, 1 and 2 go and 3 stays: the
  // row order decides, not the order of ending.
  table.place(connection(3, false));
  table.place(connection(1, false));
  auto dropSurplus = [&table] {
    std::vector<int64_t> dropped;
    // Asked afresh after each removal, because removing a row moves the later ones and changes the
    // number of ended connections.
    while (const auto row = table.surplusEnded(1)) {
      dropped.push_back(table.at(*row).id);
      table.remove(*row);
    }
    return dropped;
  };
  EXPECT_EQ(dropSurplus(), (std::vector<int64_t>{1, 2})) << "in the order they came";
  EXPECT_EQ(ids(table), (std::vector<int64_t>{3, 4}));

  // A connection shown online again no longer counts as ended.
  table.place(connection(3, true));
  // One connection has ended now, as 3 is back online, so a kept number of one leaves no surplus.
  table.place(connection(4, false));
  EXPECT_EQ(dropSurplus(), std::vector<int64_t>{});
  table.remove(0);
  EXPECT_EQ(ids(table), std::vector<int64_t>{4});
  EXPECT_FALSE(table.rowOf(3));
}

TEST(ConnectionTable, AnEndedConnectionIsFoundByItsDevice) {
  ConnectionTable table;
  table.reset({connection(1, false), connection(2), connection(3, false)});
  // The result is a row, counted from 0, and not the connection's ID.
  EXPECT_EQ(table.endedRowOfDevice("DTU3"), 2u);
  EXPECT_FALSE(table.endedRowOfDevice("DTU2")) << "still online";
  EXPECT_FALSE(table.endedRowOfDevice("DTU9"));
}

} // namespace
} // namespace telvaro
