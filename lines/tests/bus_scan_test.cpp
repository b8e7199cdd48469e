// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/bus_scan.h"

#include "frame/crc.h"
#include "lines/tests/fake_line.h"

#include <QElapsedTimer>

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

namespace telvaro {
namespace {

// Tests the bus scan at three levels: what a received answer proves about a station, how long a
// station is waited for, and whole scans over a fake line. Judging and waiting are called directly
// with tables of cases. For whole scans the fixture notes the station of every transmitted frame
// and answers from `replies`, while the scan's callbacks collect finds, progress and refusals to
// compare with the summary. Messages are hex text, so a CRC is added by joining strings.
std::string withCrc(const std::string &message) { return message + FrameCrc(message); }

// ---- What an answer proves.

struct JudgementCase {
  const char *name;
  // The answer's message; its CRC is appended unless `crc` stands in for it.
  const char *answer;
  // Null asks for the computed CRC; an empty text means that nothing is appended. The "nothing"
  // case needs the empty text, because null would put a checksum behind the empty answer and
  // silence would no longer be tested.
  const char *crc;
  ScanVerdict verdict;
  std::optional<uint8_t> exception;
};

TEST(JudgeScanAnswer, OnlyAWholeFrameFromTheStationAskedProvesADevice) {
  // Station 0x11 is asked for one register, so a normal answer is 11 03 02, two data bytes and the
  // CRC. The echo case carries the right station, function and CRC and still counts as noise: a
  // valid checksum alone proves no device.
  const std::string request = withCrc("110300000001");
  const JudgementCase cases[] = {
      {"nothing", "", "", ScanVerdict::Silent, {}},
      {"answer", "110302007B", nullptr, ScanVerdict::Found, {}},
      {"exception", "118302", nullptr, ScanVerdict::Found, 2},
      {"wrong crc", "110302007B", "0000", ScanVerdict::Noise, {}},
      {"other station", "120302007B", nullptr, ScanVerdict::Noise, {}},
      {"other function", "110402007B", nullptr, ScanVerdict::Noise, {}},
      {"echo", "110300000001", nullptr, ScanVerdict::Noise, {}},
      {"cut short", "110302", "", ScanVerdict::Noise, {}},
  };
  for (const JudgementCase &c : cases) {
    const std::string answer = c.crc ? std::string(c.answer) + c.crc : withCrc(c.answer);
    const ScanJudgement judgement =
        JudgeScanAnswer(Framing::Rtu, FrameBytes(request), FrameBytes(answer));
    EXPECT_EQ(judgement.verdict, c.verdict) << c.name;
    EXPECT_EQ(judgement.exception, c.exception) << c.name;
  }
}

TEST(JudgeScanAnswer, TheOtherFramingsAreJudgedByTheirOwnChecks) {
  // The length field counts the bytes after it: 0006 here, 0005 in the good answer (C8 03 02 00
  // 7B). The spoiled answer claims 0009 over the same five bytes.
  const std::string tcpRequest = "000100000006C80300000001";
  EXPECT_EQ(JudgeScanAnswer(Framing::ModbusTcp, FrameBytes(tcpRequest),
                            FrameBytes("000100000005C80302007B"))
                .verdict,
            ScanVerdict::Found);
  // A length field that does not match its bytes is no whole frame.
  EXPECT_EQ(JudgeScanAnswer(Framing::ModbusTcp, FrameBytes(tcpRequest),
                            FrameBytes("000100000009C80302007B"))
                .verdict,
            ScanVerdict::Noise);
  const std::string asciiRequest = RequestFrame(Framing::Ascii, "110300000001", 0);
  const std::string asciiAnswer = RequestFrame(Framing::Ascii, "118302", 0);
  const ScanJudgement exception =
      JudgeScanAnswer(Framing::Ascii, FrameBytes(asciiRequest), FrameBytes(asciiAnswer));
  EXPECT_EQ(exception.verdict, ScanVerdict::Found);
  EXPECT_EQ(exception.exception, 2);
  std::string badLrc = asciiAnswer;
  // The frame ends in two LRC characters, CR and LF, each written as two hex digits, so the sixth
  // digit from the end is the high half of the last LRC character. The LRC of 11 83 02 is 6A; its
  // "A" (41) turns into "1" (31), and the frame then claims 61.
  badLrc[badLrc.size() - 6] = badLrc[badLrc.size() - 6] == '3' ? '4' : '3';
  EXPECT_EQ(JudgeScanAnswer(Framing::Ascii, FrameBytes(asciiRequest), FrameBytes(badLrc)).verdict,
            ScanVerdict::Noise);
}

// ---- How long a station is waited for.

TEST(ScanWaitMilliseconds, TheTransferAtThePortsSpeedPlusTheMargin) {
  SerialSettings fast;
  fast.baudRate = 115200;
  SerialSettings slow;
  slow.baudRate = 9600;
  SerialSettings slowest;
  slowest.baudRate = 1200;
  slowest.parity = SerialParity::Even;
  struct Case {
    Framing framing;
    std::optional<SerialSettings> serial;
    const char *registerText;
    int32_t margin;
    // The transfer time is rounded up to a whole millisecond before the margin is added. For ASCII
    // at 9600 baud, 32 characters of 10 bits take 33.3 ms, counted as 34, and a margin of 50 makes
    // 84.
    int32_t wait;
  };
  const Case cases[] = {
      // 8 + 7 bytes of 10 bits: 150 bits, 15.6 ms at 9600 baud and 1.3 ms at 115200.
      {Framing::Rtu, slow, "40001", 50, 66},
      {Framing::Rtu, fast, "40001", 50, 52},
      // Eleven bits a character with parity: 165 bits at 1200 baud, 137.5 ms.
      {Framing::Rtu, slowest, "40001", 50, 188},
      // A coil's answer carries one data byte: 140 bits.
      {Framing::Rtu, slow, "00001", 50, 65},
      // ASCII: 17 characters out, 15 back.
      {Framing::Ascii, slow, "40001", 50, 84},
      {Framing::Rtu, slow, "40001", 0, 16},
      // The TCP lines: the margin alone.
      {Framing::Rtu, std::nullopt, "40001", 50, 50},
      {Framing::ModbusTcp, std::nullopt, "40001", 120, 120},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ScanWaitMilliseconds(c.framing, c.serial, c.registerText, c.margin), c.wait)
        << c.registerText << " " << (c.serial ? c.serial->baudRate : 0) << " " << c.margin;
}

// ---- The scan over a line.

// A bus behind a fake line: what each station answers, by station number.
class BusScanTest : public testing::Test {
protected:
  // The first byte of an RTU frame is the station, so this fixture serves scans in RTU framing. A
  // station without an entry in `replies` is noted as asked and stays silent.
  BusScanTest() {
    line.onTransmit = [this] {
      const std::vector<uint8_t> &frame = line.sent.back();
      stationsAsked.push_back(frame[0]);
      const auto reply = replies.find(frame[0]);
      if (reply != replies.end())
        line.arriveAfter(1, reply->second);
    };
  }

  TestLog log;
  // A timeout far above the margins used below makes a scan that waited for it easy to tell from
  // one that keeps to its own wait.
  FakeLine line{log.log, "1000"};
  std::map<int, std::string> replies;
  std::vector<int> stationsAsked;
  std::vector<ScanFind> finds;
};

// Stations 1, 3 and 7 stay silent, 2 and 4 answer properly, 5 and 6 send noise.
TEST_F(BusScanTest, FindsNormalAndExceptionAnswersAndCountsNoise) {
  replies[2] = withCrc("020302007B");
  replies[4] = withCrc("048302");
  // Twelve digits keep the message and one CRC byte; two FF bytes follow, so eight bytes arrive
  // where seven make a whole answer.
  replies[5] = withCrc("050302007B").substr(0, 12) + "FFFF";
  // Station 6 is answered by a frame that is whole and has a valid CRC but names station 7. It
  // must count neither as a find for 6 nor as one for 7.
  replies[6] = withCrc("070302007B");
  ScanPlan plan;
  plan.firstStation = 1;
  plan.lastStation = 7;
  plan.marginMilliseconds = 10;
  std::vector<ScanProgress> progress;
  BusScan scan(line, std::nullopt, plan,
               {[&](const ScanProgress &p) { progress.push_back(p); },
                [&](const ScanFind &find) { finds.push_back(find); },
                {}});
  const ScanSummary summary = scan.run();

  EXPECT_EQ(summary.end, ScanEnd::Finished);
  EXPECT_EQ(stationsAsked, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  ASSERT_EQ(finds.size(), 2u);
  EXPECT_EQ(finds[0].station, 2);
  EXPECT_EQ(finds[0].answer, replies[2]);
  EXPECT_FALSE(finds[0].exception);
  EXPECT_FALSE(finds[0].setting);
  EXPECT_EQ(finds[1].station, 4);
  EXPECT_EQ(finds[1].exception, std::optional<uint8_t>(2));
  EXPECT_EQ(summary.found, 2u);
  // Both kinds of noise, the spoiled frame and the foreign station, fall into one entry that
  // counts them.
  ASSERT_EQ(summary.noise.size(), 1u);
  EXPECT_EQ(summary.noise[0].count, 2u);
  // Every request went through the log, and every missing answer too.
  const std::vector<std::string> records = log.lines();
  // Seven requests and one record for the outcome of each make 14. Noise is logged as received
  // bytes, so just the three silent stations leave the no-answer record.
  EXPECT_EQ(records.size(), 14u);
  EXPECT_EQ(std::count(records.begin(), records.end(), kNoAnswerRecord), 3);
  ASSERT_EQ(progress.size(), 7u);
  EXPECT_EQ(progress[0].done, 0u);
  EXPECT_EQ(progress[0].total, 7u);
  // Without a serial port the wait is the margin alone: 7 stations at 10 ms are 70. The last
  // report still has its own station ahead of it, hence 10 and not 0.
  EXPECT_EQ(progress[0].millisecondsLeft, 70);
  EXPECT_EQ(progress[6].station, 7);
  EXPECT_EQ(progress[6].millisecondsLeft, 10);
}

TEST_F(BusScanTest, ASilentStationTakesItsWaitNotTheLinesTimeout) {
  ScanPlan plan;
  plan.firstStation = 1;
  plan.lastStation = 5;
  plan.marginMilliseconds = 30;
  QElapsedTimer clock;
  clock.start();
  BusScan(line, std::nullopt, plan, {}).run();
  // Five waits of 30 ms, far from five of the line's 1000 ms.
  EXPECT_GE(clock.elapsed(), 5 * 30);
  // The limit equals one line timeout, so even a single station that waited for it would fail the
  // test.
  EXPECT_LT(clock.elapsed(), 1000);
}

TEST_F(BusScanTest, SettingsAreScannedInOrderARefusalIsToldOnceAndThePortIsPutBack) {
  // Station 3 answers whatever the port is set to, so each of the three settings yields one find,
  // the refused ones included.
  replies[3] = withCrc("030302007B");
  std::vector<ScanSetting> changes;
  SerialSettings port;
  port.baudRate = 9600;
  ScanSerialPort serial{port,
                        [&](const ScanSetting &setting) {
                          // Noted before the refusal is decided, so `changes` holds every attempt
                          // and not just the ones that took effect.
                          changes.push_back(setting);
                          if (setting.parity == SerialParity::Even)
                            return false;
                          // Only an accepted setting reaches `port`. After a refusal, reading the
                          // port back therefore gives the setting still in force, which the scan
                          // passes on as `kept`.
                          port.baudRate = setting.baudRate;
                          port.parity = setting.parity;
                          return true;
                        },
                        [&] { return port; }, [] { return std::string("Invalid argument"); }};
  std::vector<std::string> refusals;
  ScanPlan plan;
  plan.settings = {
      {19200, SerialParity::Even}, {19200, SerialParity::None}, {4800, SerialParity::Even}};
  plan.firstStation = 2;
  plan.lastStation = 3;
  plan.marginMilliseconds = 5;
  BusScan scan(line, serial, plan,
               {{},
                [&](const ScanFind &find) { finds.push_back(find); },
                [&](const ScanSetting &asked, const SerialSettings &kept, const std::string &why) {
                  refusals.push_back(std::to_string(asked.baudRate) + " kept " +
                                     std::to_string(kept.baudRate) + ": " + why);
                }});
  const ScanSummary summary = scan.run();

  // A refused setting does not skip its stations: they are asked with what the port kept.
  EXPECT_EQ(stationsAsked, (std::vector<int>{2, 3, 2, 3, 2, 3}));
  // The fourth change is no part of the plan; it puts back the 9600 baud without parity that the
  // port had before the scan.
  EXPECT_EQ(changes, (std::vector<ScanSetting>{{19200, SerialParity::Even},
                                               {19200, SerialParity::None},
                                               {4800, SerialParity::Even},
                                               {9600, SerialParity::None}}));
  // The callback hears of the first refusal alone, while the summary lists both. The refusal of
  // 4800 baud would otherwise add a second text here.
  EXPECT_EQ(refusals, (std::vector<std::string>{"19200 kept 9600: Invalid argument"}));
  EXPECT_EQ(summary.refused,
            (std::vector<ScanSetting>{{19200, SerialParity::Even}, {4800, SerialParity::Even}}));
  ASSERT_EQ(finds.size(), 3u);
  for (size_t i = 0; i < finds.size(); ++i) {
    EXPECT_EQ(finds[i].station, 3);
    ASSERT_TRUE(finds[i].setting);
    // A find carries the setting the plan asked for, even where the port refused it and kept
    // another.
    EXPECT_EQ(*finds[i].setting, plan.settings[i]);
  }
}

TEST_F(BusScanTest, StopEndsAfterTheExchangeUnderWayAndARefusingLineEndsTheScan) {
  ScanPlan plan;
  plan.marginMilliseconds = 5;
  // Declared before it is built because the progress callback captures this pointer by reference
  // and calls `stop` through it while `run` is still under way.
  std::unique_ptr<BusScan> scan;
  scan = std::make_unique<BusScan>(line, std::nullopt, plan,
                                   ScanEvents{[&](const ScanProgress &p) {
                                                // Progress is reported before the station is asked,
                                                // so a stop given here still lets the exchange with
                                                // station 3 happen and ends the scan ahead of
                                                // station 4.
                                                if (p.station == 3)
                                                  scan->stop();
                                              },
                                              {},
                                              {}});
  ScanSummary summary = scan->run();
  EXPECT_EQ(summary.end, ScanEnd::Stopped);
  EXPECT_EQ(stationsAsked, (std::vector<int>{1, 2, 3}));

  // A refused frame is no silent station: the scan gives up at the first one, with no exchange
  // counted, instead of going through the remaining stations.
  line.accepts = false;
  summary = BusScan(line, std::nullopt, plan, {}).run();
  EXPECT_EQ(summary.end, ScanEnd::LineFailed);
  EXPECT_EQ(summary.exchanges, 0u);
}

} // namespace
} // namespace telvaro
