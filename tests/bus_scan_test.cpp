// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/bus_scan.h"

#include "lines/serial_line.h"
#include "lines/tcp_client_line.h"
#include "lines/tests/test_log.h"
#include "tests/support/peers.h"

#include <gtest/gtest.h>

namespace telvaro {
namespace {

constexpr int kPort = 3;

struct Found {
  int station;
  std::optional<ScanSetting> setting;
  std::optional<uint8_t> exception;
  bool operator==(const Found &) const = default;
};

// Runs a scan and keeps what it found and what it was told.
struct ScanRecord {
  std::vector<Found> found;
  std::vector<std::string> refusals;
  ScanSummary summary;

  void run(Line &line, std::optional<ScanSerialPort> port, const ScanPlan &plan) {
    ScanEvents events;
    events.found = [this](const ScanFind &find) {
      found.push_back({find.station, find.setting, find.exception});
    };
    events.refused = [this](const ScanSetting &, const SerialSettings &, const std::string &why) {
      refusals.push_back(why);
    };
    summary = BusScan(line, std::move(port), plan, std::move(events)).run();
  }
};

class SerialScanTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(pair.ready()) << "socat did not make the pty pair";
    SerialSettings settings;
    settings.portNumber = kPort;
    ASSERT_TRUE(line.open(settings)) << line.lastError();
  }

  PtyPair pair;
  TestLog log;
  SerialLine line{
      log.log, [] { return std::string("1000"); }, {{kPort, pair.programEnd().toStdString()}}};
};

// libmodbus ignores a request to another station by reading the next frame as that station's
// answer, for up to its response timeout; its 20 ms here are well inside the scan's wait.
TEST_F(SerialScanTest, FindsTheLibmodbusDeviceAtItsStationAlone) {
  PeerProcess device(QStringLiteral(TELVARO_LIBMODBUS_RTU_DEVICE),
                     {pair.deviceEnd(), "19200", "E", "17", "20"});
  ASSERT_TRUE(device.waitForLine("READY", 15000)) << device.errorOutput().toStdString();

  ScanPlan plan;
  plan.settings = {{19200, SerialParity::Even}};
  ScanRecord scan;
  scan.run(line, ScanPortOf(line), plan);

  const ScanSetting asked{19200, SerialParity::Even};
  EXPECT_EQ(scan.found, (std::vector<Found>{{17, asked, std::nullopt}}));
  EXPECT_EQ(scan.summary.exchanges, 247u);
  EXPECT_TRUE(scan.summary.noise.empty());
  // Some ptys take no parity (EINVAL); then the scan says so and goes on at what the port has.
  EXPECT_LE(scan.refusals.size(), 1u);
  EXPECT_EQ(scan.refusals.size(), scan.summary.refused.size());
  EXPECT_EQ(line.settings().baudRate, 9600) << "the port is put back as it was";
  // Every exchange went through the log: a request and an answer or its absence.
  EXPECT_EQ(log.lines().size(), 2u * 247u);

  // A register the device does not have still proves it is there.
  plan.settings = {{19200, SerialParity::None}};
  plan.firstStation = 16;
  plan.lastStation = 18;
  plan.registerText = "30001";
  // Far past the device's 20 ms, so that a busy machine that wakes it late cannot make it take a
  // request for a stale answer.
  // The first of three passes that finds the device counts: a loaded machine can still hold the
  // device back past the margin once.
  plan.marginMilliseconds = 200;
  ScanRecord inputs;
  for (int attempt = 0; attempt < 3 && inputs.found.empty(); ++attempt) {
    inputs = ScanRecord{};
    inputs.run(line, ScanPortOf(line), plan);
  }
  EXPECT_EQ(inputs.found,
            (std::vector<Found>{{17, ScanSetting{19200, SerialParity::None}, uint8_t{2}}}));
  EXPECT_TRUE(inputs.refusals.empty());
}

TEST_F(SerialScanTest, AnswersWithAWrongCheckOrFromAnotherStationAreNoise) {
  std::unique_ptr<PeerProcess> device = StartFaultPtyDevice(pair);
  ASSERT_TRUE(device) << "the fault device did not start";
  ScanPlan plan;
  plan.firstStation = 1;
  plan.lastStation = 3;
  // The fault device picks its behaviour by the register address: 8 inverts the last CRC byte, 9
  // answers as the next station.
  for (const char *registerText : {"40009", "40010"}) {
    plan.registerText = registerText;
    ScanRecord scan;
    scan.run(line, ScanPortOf(line), plan);
    EXPECT_TRUE(scan.found.empty()) << registerText;
    ASSERT_EQ(scan.summary.noise.size(), 1u) << registerText;
    EXPECT_EQ(scan.summary.noise[0].count, 3u) << registerText;
  }
}

TEST(TcpScanTest, FindsThePymodbusStationsByUnitIdAlone) {
  const std::optional<TcpDevice> device = StartModbusTcpDevice("rtu", "3,200");
  ASSERT_TRUE(device) << "the pymodbus device did not start";
  TestLog log;
  TcpClientLine line(log.log, [] { return std::string("1000"); });
  ASSERT_TRUE(line.connectTo("127.0.0.1", device->port));

  ScanPlan plan;
  // Serial settings mean nothing on TCP and are not tried.
  plan.settings = {{9600, SerialParity::None}, {19200, SerialParity::Even}};
  // A loaded machine can keep pymodbus from answering within the default 50 ms.
  plan.marginMilliseconds = 100;
  ScanRecord scan;
  scan.run(line, std::nullopt, plan);
  EXPECT_EQ(scan.found, (std::vector<Found>{{3, std::nullopt, std::nullopt},
                                            {200, std::nullopt, std::nullopt}}));
  EXPECT_EQ(scan.summary.exchanges, 247u);
  EXPECT_TRUE(scan.summary.noise.empty());
}

} // namespace
} // namespace telvaro
