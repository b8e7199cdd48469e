// SPDX-License-Identifier: GPL-3.0-or-later
// The main window against devices that misbehave: broken answers, floods, connections that end or
// never answer, a serial port that vanishes while open. The window must stay usable, log what was
// sent and what came back, and never give one exchange the answer of another. The scripted fault
// device picks its behaviour by the register address of each request (see
// fixtures/fault_device.py).
#include "lines/exchange.h"
#include "lines/pause.h"
#include "log/traffic_log.h"
#include "tests/support/peers.h"
#include "ui/tests/window_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <Qsci/qsciscintilla.h>

#include <cstdio>
#include <ctime>
#include <utility>

namespace telvaro {
namespace {

enum Behaviour {
  Whole = 0,
  Silent = 5,
  HalfAnAnswer = 6,
  Late150ms = 7,
  BadCrc = 8,
  WrongStation = 9,
  ExceptionAnswer = 10,
  GarbageBefore = 11,
  GarbageAfter = 12,
  Flood = 13,
  CloseMidAnswer = 14,
  Reset = 15,
  ShortOfItsByteCount = 16,
};

constexpr int kFloodKib = 10 * 1024;
constexpr int kSerialFloodKib = 256;
const QString kWholeAnswer = "<<<01 03 02 00 7B F8 67";
const QString kNoAnswer = "<<<无应答";

// The record of the request the window sends for a behaviour (and register count), with the CRC
// an independent CRC-16/MODBUS implementation gives, so that a wrong CRC box cannot pass.
QString sentRecord(Behaviour behaviour, int count = 1) {
  static const struct {
    Behaviour behaviour;
    int count;
    const char *record;
  } kRequests[] = {
      {Whole, 1, ">>>01 03 00 00 00 01 84 0A"},
      {Silent, 1, ">>>01 03 00 05 00 01 94 0B"},
      {HalfAnAnswer, 1, ">>>01 03 00 06 00 01 64 0B"},
      {Late150ms, 1, ">>>01 03 00 07 00 01 35 CB"},
      {BadCrc, 1, ">>>01 03 00 08 00 01 05 C8"},
      {WrongStation, 1, ">>>01 03 00 09 00 01 54 08"},
      {ExceptionAnswer, 1, ">>>01 03 00 0A 00 01 A4 08"},
      {GarbageBefore, 1, ">>>01 03 00 0B 00 01 F5 C8"},
      {GarbageAfter, 1, ">>>01 03 00 0C 00 01 44 09"},
      {Flood, kFloodKib, ">>>01 03 00 0D 28 00 CA 09"},
      {Flood, kSerialFloodKib, ">>>01 03 00 0D 01 00 D5 99"},
      {CloseMidAnswer, 1, ">>>01 03 00 0E 00 01 E5 C9"},
      {Reset, 1, ">>>01 03 00 0F 00 01 B4 09"},
      {ShortOfItsByteCount, 1, ">>>01 03 00 10 00 01 85 CF"},
  };
  for (const auto &request : kRequests) {
    if (request.behaviour == behaviour && request.count == count)
      return QString::fromUtf8(request.record);
  }
  ADD_FAILURE() << "no request for behaviour " << behaviour << " count " << count;
  return {};
}

// The command text that asks the fault device for `behaviour`, with the register count `count`
// (the flood's size in KiB); the window appends the CRC.
QString commandFor(Behaviour behaviour, int count = 1) {
  return QString::asprintf("0103%04X%04X", static_cast<unsigned>(behaviour),
                           static_cast<unsigned>(count));
}

// The log's form of a hex text: pairs of digits joined by single spaces.
QString spaced(const QString &hex) {
  QStringList pairs;
  for (qsizetype at = 0; at < hex.size(); at += 2)
    pairs << hex.mid(at, 2);
  return pairs.join(' ');
}

// The resident memory of this process in KiB, from /proc; 0 where there is none.
long residentKib() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return 0;
  for (const QByteArray &line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').first().toLong();
  }
  return 0;
}

// The longest time the event loop went without serving a 10 ms timer, from construction on: how
// long the window could not react to anything.
class TimerGaps {
public:
  TimerGaps() {
    ticker_.setInterval(10);
    QObject::connect(&ticker_, &QTimer::timeout,
                     [this] { longest_ = std::max(longest_, sinceTick_.restart()); });
    sinceTick_.start();
    ticker_.start();
  }
  qint64 longestMs() const { return std::max(longest_, sinceTick_.elapsed()); }

private:
  QTimer ticker_;
  QElapsedTimer sinceTick_;
  qint64 longest_ = 0;
};

// Two pseudo terminals joined by socat whose socat the test can end while the program holds one
// end open: the port vanishes under it as a USB adapter that is pulled out.
class VanishingPty {
public:
  VanishingPty() {
    if (!dir_.isValid())
      return;
    socat_ =
        std::make_unique<PeerProcess>("socat", QStringList{"pty,raw,echo=0,link=" + programEnd(),
                                                           "pty,raw,echo=0,link=" + deviceEnd()});
    for (int waited = 0; waited < 15000 && socat_->running(); waited += 10) {
      if (QFileInfo::exists(programEnd()) && QFileInfo::exists(deviceEnd()))
        return;
      pauseServingMessages(10, PauseUnit::Milliseconds);
    }
  }
  bool ready() const { return QFileInfo::exists(programEnd()) && QFileInfo::exists(deviceEnd()); }
  QString programEnd() const { return dir_.filePath("telvaro"); }
  QString deviceEnd() const { return dir_.filePath("device"); }
  // Ends socat and removes the links it leaves behind, as the device node of a pulled adapter
  // goes; a link left to a freed pty could later lead to another program's pty.
  bool vanish() {
    socat_->stop();
    QFile::remove(programEnd());
    QFile::remove(deviceEnd());
    return !socat_->running();
  }

private:
  QTemporaryDir dir_;
  std::unique_ptr<PeerProcess> socat_;
};

class WindowFaultsTest : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    prepareWindow();
  }

  // Records with the data alone, so that they compare whole; a timeout of a few hundred
  // milliseconds for the exchanges that get no answer.
  void prepareWindow() {
    setChecked("CheckBox_ShowData", true);
    setChecked("CheckBox_ShowSent", true);
    setChecked("CheckBox_HexDisplay", true);
    setChecked("CheckBox_ShowTime", false);
    setChecked("CheckBox_ShowType", false);
    setChecked("CheckBox_ShowLength", false);
    type("EditBox_Timeout", "300");
  }

  void setChecked(const char *name, bool on) {
    if (control<QCheckBox>(name)->isChecked() != on)
      click(name);
    EXPECT_EQ(control<QCheckBox>(name)->isChecked(), on) << name;
  }
  void click(const char *name) {
    QTest::mouseClick(control<QAbstractButton>(name), Qt::LeftButton);
  }
  void type(const char *name, const QString &text) {
    control<QLineEdit>(name)->clear();
    QTest::keyClicks(control<QLineEdit>(name), text);
  }
  QString caption(const char *name) const { return control<QPushButton>(name)->text(); }

  QStringList logLines() const {
    QStringList lines =
        control<QsciScintilla>("CodeStyleEdit_Log")->text().split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.back().isEmpty())
      lines.pop_back();
    return lines;
  }

  // Presses Send with `command` and returns the log records it wrote.
  QStringList send(const QString &command) {
    type("EditBox_Command", command);
    const qsizetype before = logLines().size();
    click("Button_Send");
    return logLines().mid(before);
  }

  // A normal exchange after a fault: the request and the device's whole answer, nothing else.
  void expectHealthyExchange(const char *after) {
    EXPECT_EQ(send(commandFor(Whole)), QStringList({sentRecord(Whole), kWholeAnswer}))
        << "after " << after;
  }

  void connectClient(uint16_t port) {
    type("EditBox_RemoteIp", "127.0.0.1");
    type("EditBox_RemotePort", QString::number(port));
    click("Button_OpenClient");
    ASSERT_EQ(caption("Button_OpenClient"), "关闭");
    click("RadioBox_TcpClient");
  }

  // A window whose ports Com3 and Com4 are the given devices; Com3 is opened.
  void openSerialWindow(const QString &com3, const QString &com4 = {}) {
    QByteArray ini = "[SerialPorts]\r\nCom3=" + com3.toUtf8() + "\r\n";
    if (!com4.isEmpty())
      ini += "Com4=" + com4.toUtf8() + "\r\n";
    writeSetupIni(ini);
    openWindow();
    prepareWindow();
    control<QComboBox>("ComboBox_Port")->setCurrentIndex(2);
    click("Button_OpenSerial");
    ASSERT_EQ(caption("Button_OpenSerial"), "关闭");
    click("RadioBox_Serial");
  }

  struct FloodFigures {
    QString answerRecord;
    qint64 exchangeMs = 0;   // the flood's exchange, from the press of Send
    qint64 floodedMs = 0;    // until the device had handed the whole flood to the system
    qint64 usableMs = 0;     // until a normal exchange after it had its answer
    qint64 longestGapMs = 0; // the longest the window went without serving a 10 ms timer
    long residentBeforeKib = 0;
    long residentAfterKib = 0;

    void print(const char *line, int kib) const {
      std::printf("%d KiB flood, %s line: answer record %lld characters; exchange %lld ms; "
                  "device done %lld ms; normal answer %lld ms; longest timer gap %lld ms; "
                  "resident memory %ld -> %ld KiB\n",
                  kib, line, static_cast<long long>(answerRecord.size()),
                  static_cast<long long>(exchangeMs), static_cast<long long>(floodedMs),
                  static_cast<long long>(usableMs), static_cast<long long>(longestGapMs),
                  residentBeforeKib, residentAfterKib);
    }
  };

  // Asks the device for a flood of `kib` KiB, waits until it has handed the flood over, then
  // makes a normal exchange. The two records of the flood's exchange are checked here; the
  // answer record goes to the caller.
  FloodFigures flood(PeerProcess &device, int kib) {
    FloodFigures figures;
    figures.residentBeforeKib = residentKib();
    const QString command = commandFor(Flood, kib);
    const QString sent = sentRecord(Flood, kib);
    QElapsedTimer clock;
    clock.start();
    const TimerGaps gaps;

    const QStringList records = send(command);
    figures.exchangeMs = clock.elapsed();
    EXPECT_EQ(records.size(), 2);
    EXPECT_EQ(records.value(0), sent);
    figures.answerRecord = records.value(1);
    EXPECT_TRUE(waitFor([&] { return device.waitForLine("FLOODED ", 0).has_value(); }, 60000))
        << "the device could not hand the flood over";
    figures.floodedMs = clock.elapsed();
    // Over TCP every byte is now with this process's system and the next send throws away what
    // is left. A pty pair's socat may still be passing bytes on: wait until the slot stops
    // growing.
    const AnswerSlot &slot = window->answerSlot(LineKind::Serial);
    EXPECT_TRUE(waitFor(
        [&, size = std::string::npos]() mutable {
          return std::exchange(size, slot.answer.size()) == slot.answer.size();
        },
        10000, 50));
    expectHealthyExchange("a flood");
    figures.usableMs = clock.elapsed();
    figures.longestGapMs = gaps.longestMs();
    figures.residentAfterKib = residentKib();
    return figures;
  }

  // A record of an answer over a kilobyte long shows its first kilobyte and " ...".
  static void expectShownByAtMostAKilobyte(const QString &record) {
    constexpr qsizetype kShown = 3 + 3 * 1024 - 1;
    if (record.size() > kShown) {
      EXPECT_EQ(record.size(), kShown + 4);
      EXPECT_TRUE(record.endsWith(" ...")) << record.right(20).toStdString();
    }
  }

  // Serves events until `done` holds or `milliseconds` have passed, testing every `stepMs`.
  template <typename Done> bool waitFor(Done done, int milliseconds, int stepMs = 10) {
    const QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
      if (done())
        return true;
      pauseServingMessages(stepMs, PauseUnit::Milliseconds);
    }
    return done();
  }
};

// Answers that are broken but arrive, answers cut short, none at all: each exchange logs what it
// sent and what came (or that nothing did), and the next normal exchange gets its own answer.
enum class LineUnderTest { TcpClient, Serial };

struct AnswerFault {
  Behaviour behaviour;
  // The acceptable answer texts; none means the wait must run out.
  QStringList answers;
};

const AnswerFault kAnswerFaults[] = {
    {BadCrc, {"010302007BF898"}},
    {WrongStation, {"020302007BBC67"}},
    {ExceptionAnswer, {"018302C0F1"}},
    {GarbageBefore, {"AA5500010302007BF867"}},
    // The serial line ends a whole answer at once; trailing bytes read in the same batch join it.
    {GarbageAfter, {"010302007BF867AA5500", "010302007BF867"}},
    // An answer that never completes is shown as far as it came.
    {HalfAnAnswer, {"01030200"}},
    {ShortOfItsByteCount, {"010302007B"}},
    {Silent, {}},
};

class WindowAnswerFaultsTest : public WindowFaultsTest,
                               public testing::WithParamInterface<LineUnderTest> {};

TEST_P(WindowAnswerFaultsTest, EachBrokenAnswerIsLoggedAsItCameAndTheNextExchangeGetsItsOwn) {
  std::optional<TcpDevice> tcpDevice;
  std::unique_ptr<PtyPair> pair;
  std::unique_ptr<PeerProcess> ptyDevice;
  if (GetParam() == LineUnderTest::TcpClient) {
    tcpDevice = StartFaultTcpDevice();
    ASSERT_TRUE(tcpDevice);
    connectClient(tcpDevice->port);
  } else {
    pair = std::make_unique<PtyPair>();
    ASSERT_TRUE(pair->ready());
    ptyDevice = StartFaultPtyDevice(*pair);
    ASSERT_TRUE(ptyDevice);
    openSerialWindow(pair->programEnd());
  }

  for (const AnswerFault &fault : kAnswerFaults) {
    SCOPED_TRACE(testing::Message() << "behaviour " << fault.behaviour);
    const QStringList records = send(commandFor(fault.behaviour));
    ASSERT_EQ(records.size(), 2) << records.join('\n').toStdString();
    EXPECT_EQ(records[0], sentRecord(fault.behaviour));
    if (fault.answers.isEmpty()) {
      EXPECT_EQ(records[1], kNoAnswer);
    } else {
      QStringList expected;
      for (const QString &answer : fault.answers)
        expected << "<<<" + spaced(answer);
      EXPECT_TRUE(expected.contains(records[1])) << records[1].toStdString();
    }
    expectHealthyExchange("a broken answer");
  }
}

// A device that answers late while the operator presses Send again: the inner send gets its own
// answer, the outer one ends without taking it, and the late answer is no one's.
TEST_P(WindowAnswerFaultsTest, ASendDuringTheWaitForALateAnswerKeepsTheAnswersApart) {
  std::optional<TcpDevice> tcpDevice;
  std::unique_ptr<PtyPair> pair;
  std::unique_ptr<PeerProcess> ptyDevice;
  if (GetParam() == LineUnderTest::TcpClient) {
    tcpDevice = StartFaultTcpDevice();
    ASSERT_TRUE(tcpDevice);
    connectClient(tcpDevice->port);
  } else {
    pair = std::make_unique<PtyPair>();
    ASSERT_TRUE(pair->ready());
    ptyDevice = StartFaultPtyDevice(*pair);
    ASSERT_TRUE(ptyDevice);
    openSerialWindow(pair->programEnd());
  }
  const QString lateSent = sentRecord(Late150ms);
  const QString wholeSent = sentRecord(Whole);
  type("EditBox_Timeout", "400");
  // The device handles one request after the other: the late answer goes out 150 ms after the
  // first request, the answer to the inner request right after it. The inner press comes as soon
  // as the device has the first request, far ahead of the late answer.
  PeerProcess &device = tcpDevice ? *tcpDevice->process : *ptyDevice;
  bool pressed = false;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (!device.waitForLine("GOT", 0))
      return;
    watcher.stop();
    type("EditBox_Command", commandFor(Whole));
    click("Button_Send");
    pressed = true;
  });
  watcher.start(1);
  const QStringList records = send(commandFor(Late150ms));
  EXPECT_TRUE(pressed);
  // The inner send empties the slot the outer one waits on, so the late answer can only reach
  // the inner one; the outer one must not take it.
  ASSERT_EQ(records.size(), 4) << records.join('\n').toStdString();
  EXPECT_EQ(records[0], lateSent);
  EXPECT_EQ(records[1], wholeSent);
  // The late answer goes out during the inner wait, and its bytes are the same as the inner
  // answer's: no line can tell them apart. On the serial line the two answers follow each other
  // closer than the silence that ends an answer and may be read in one batch, so they are logged
  // as one.
  EXPECT_TRUE(records[2] == kWholeAnswer || records[2] == kWholeAnswer + " 01 03 02 00 7B F8 67")
      << records[2].toStdString();
  EXPECT_EQ(records[3], kNoAnswer) << "the outer send took the inner one's answer";
  // Both answers are out before the next request, so neither can pass for its answer.
  EXPECT_TRUE(device.waitForLine("SENT", 5000));
  EXPECT_TRUE(device.waitForLine("SENT", 5000));
  const AnswerSlot &slot = window->answerSlot(LineKind::Serial);
  EXPECT_TRUE(waitFor(
      [&, size = std::string::npos]() mutable {
        return std::exchange(size, slot.answer.size()) == slot.answer.size();
      },
      5000, 30));
  expectHealthyExchange("a late answer");
}

INSTANTIATE_TEST_SUITE_P(Lines, WindowAnswerFaultsTest,
                         testing::Values(LineUnderTest::TcpClient, LineUnderTest::Serial),
                         [](const testing::TestParamInfo<LineUnderTest> &info) {
                           return info.param == LineUnderTest::TcpClient ? "TcpClient" : "Serial";
                         });

// A device that ends the connection while an answer is due: the wait ends at once with what it
// sent, the line keeps its caption, a send on the broken connection logs nothing, and a new
// connection works.
TEST_F(WindowFaultsTest, ADeviceThatEndsTheConnectionLeavesALineThatCanBeOpenedAgain) {
  auto device = StartFaultTcpDevice();
  ASSERT_TRUE(device);
  type("EditBox_Timeout", "5000");
  // The end of the connection is a log line of its own, after the exchange it cut short.
  const QString lost = QStringLiteral("TCP连接已断开: 127.0.0.1:%1 (").arg(device->port);
  const struct {
    Behaviour behaviour;
    QString answer;
    QString why;
  } endings[] = {{CloseMidAnswer, "<<<01 03 02 00", "对方已关闭连接)"}, {Reset, kNoAnswer, ")"}};
  for (const auto &ending : endings) {
    SCOPED_TRACE(testing::Message() << "behaviour " << ending.behaviour);
    connectClient(device->port);
    QElapsedTimer clock;
    clock.start();
    const QStringList lines = send(commandFor(ending.behaviour));
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.mid(0, 2), QStringList({sentRecord(ending.behaviour), ending.answer}));
    EXPECT_TRUE(lines[2].startsWith(lost) && lines[2].endsWith(ending.why))
        << lines[2].toStdString();
    EXPECT_LT(clock.elapsed(), 2500) << "the wait ran on after the connection ended";
    EXPECT_EQ(caption("Button_OpenClient"), "关闭");
    EXPECT_EQ(send(commandFor(Whole)), QStringList())
        << "a send on the broken connection is refused";
    click("Button_OpenClient");
    EXPECT_EQ(caption("Button_OpenClient"), "打开");
    connectClient(device->port);
    expectHealthyExchange("a connection that ended");
    click("Button_OpenClient");
  }
}

// A device that takes the connection and never answers: every wait runs out, the window is served
// during it, and the line moves on to a device that answers.
TEST_F(WindowFaultsTest, ADeviceThatNeverAnswersHoldsNothingButItsOwnWaits) {
  PeerProcess mute(SystemPython(), {FixturePath("fault_device.py"), "tcp", "mute"});
  const std::optional<QString> mutePort = mute.waitForLine("PORT ", 15000);
  ASSERT_TRUE(mutePort);
  connectClient(static_cast<uint16_t>(mutePort->toUInt()));

  // Typing during the wait reaches the window while the exchange still waits.
  bool typedDuringWait = false;
  QTimer::singleShot(100, [&] {
    typedDuringWait = logLines().size() == 1;
    QTest::keyClicks(control<QLineEdit>("EditBox_Find"), "F0");
  });
  EXPECT_EQ(send(commandFor(Whole)), QStringList({sentRecord(Whole), kNoAnswer}));
  EXPECT_TRUE(typedDuringWait);
  EXPECT_EQ(control<QLineEdit>("EditBox_Find")->text(), "F0");
  EXPECT_EQ(send(commandFor(Whole)), QStringList({sentRecord(Whole), kNoAnswer}));

  click("Button_OpenClient");
  auto healthy = StartFaultTcpDevice();
  ASSERT_TRUE(healthy);
  connectClient(healthy->port);
  expectHealthyExchange("a device that never answered");
}

// A flood in answer to one request: the exchange ends as the line's rule says; the rest goes by
// without a record, and once the device has handed it all over the line answers normally again.
TEST_F(WindowFaultsTest, AFloodOverTcpEndsAtItsFirstArrivalAndTheWindowKeepsUp) {
  auto device = StartFaultTcpDevice();
  ASSERT_TRUE(device);
  connectClient(device->port);
  const FloodFigures figures = flood(*device->process, kFloodKib);
  // Each arrival ends a TCP answer that is no MODBUS answer: the record holds the first one, by
  // its first kilobyte when it is longer.
  EXPECT_TRUE(figures.answerRecord.startsWith("<<<00 01 02 03"))
      << figures.answerRecord.left(40).toStdString();
  expectShownByAtMostAKilobyte(figures.answerRecord);
  figures.print("TCP client", kFloodKib);
  // Generous bounds: a machine with two cores, busy, under the address sanitizer.
  EXPECT_LT(figures.usableMs, 30000);
  EXPECT_LT(figures.longestGapMs, 10000);
}

TEST_F(WindowFaultsTest, AFloodOnTheSerialLineRunsIntoTheTimeoutAndTheWindowKeepsUp) {
  PtyPair pair;
  ASSERT_TRUE(pair.ready());
  auto device = StartFaultPtyDevice(pair);
  ASSERT_TRUE(device);
  openSerialWindow(pair.programEnd());
  // A pty delivers far faster than a real line: 256 KiB is 23 s of a line at 115200 baud.
  type("EditBox_Timeout", "100");
  const FloodFigures figures = flood(*device, kSerialFloodKib);
  // What came until the wait ran out (or until the device or socat was held up for 10 ms) is the
  // answer, shown by its first kilobyte.
  EXPECT_TRUE(figures.answerRecord.startsWith("<<<00 01 02 03"))
      << figures.answerRecord.left(40).toStdString();
  expectShownByAtMostAKilobyte(figures.answerRecord);
  figures.print("serial", kSerialFloodKib);
  EXPECT_LT(figures.usableMs, 30000);
  EXPECT_LT(figures.longestGapMs, 10000);
}

// A record of a long answer used to hold the window for seconds, and every record after it while
// the long line was on screen: Qt's text layout (QTextLine::cursorToX, HarfBuzz shaping) lays out
// the whole line on each repaint, about 3 s for the 1 MiB answer below (what the serial line logs
// when a flood falls silent for 10 ms before the wait runs out), 0.8 s for 256 KiB. Under a flood
// it fed on itself (the slower the window, the more one TCP arrival holds: first arrivals of
// 128 KB, 3.5 MB, 10 MB; the window then served nothing for up to 49 s). The log now shows such an
// answer by its first kilobyte.
TEST_F(WindowFaultsTest, ALongAnswerRecordDoesNotHoldTheWindowForSeconds) {
  auto device = StartFaultTcpDevice();
  ASSERT_TRUE(device);
  connectClient(device->port);
  std::vector<uint8_t> bytes(1024 * 1024);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>(i);
  const std::string flood = BytesToHexText(bytes);
  const TimerGaps gaps;
  window->trafficLog().record(LogDirection::Received, flood, LineKind::TcpClient);
  expectHealthyExchange("a long record");
  pauseServingMessages(100, PauseUnit::Milliseconds);
  // Laying the line out took about 3 s; a loaded machine under the sanitizers stays well below.
  EXPECT_LT(gaps.longestMs(), 2000);
}

// The serial device vanishes while the port is open (socat ends, as a USB adapter pulled out):
// the page shows the port closed with its settings free again, the log says which device went,
// sends fail without a record, opening it again is refused with the message, and another port
// works.
TEST_F(WindowFaultsTest, ASerialPortThatVanishesWhileOpenLeavesTheWindowUsable) {
  VanishingPty vanishing;
  ASSERT_TRUE(vanishing.ready());
  PeerProcess vanishingDevice(SystemPython(),
                              {FixturePath("fault_device.py"), "pty", vanishing.deviceEnd()});
  ASSERT_TRUE(vanishingDevice.waitForLine("READY", 15000));
  PtyPair spare;
  ASSERT_TRUE(spare.ready());
  auto spareDevice = StartFaultPtyDevice(spare);
  ASSERT_TRUE(spareDevice);
  openSerialWindow(vanishing.programEnd(), spare.programEnd());
  expectHealthyExchange("opening the port");

  const qsizetype linesBefore = logLines().size();
  ASSERT_TRUE(vanishing.vanish());
  ASSERT_TRUE(waitFor([&] { return caption("Button_OpenSerial") == "打开"; }, 5000))
      << "the page still shows the vanished port open";
  for (const char *name : {"ComboBox_Port", "ComboBox_BaudRate", "ComboBox_Parity",
                           "ComboBox_DataBits", "ComboBox_StopBits"})
    EXPECT_TRUE(control<QComboBox>(name)->isEnabled()) << name;
  EXPECT_EQ(logLines().mid(linesBefore),
            QStringList({"串口已关闭: " + vanishing.programEnd() + " (设备已不存在)"}));
  EXPECT_EQ(send(commandFor(Whole)), QStringList()) << "a send to a vanished port is refused";

  const Message refused = answerMessage([&] { click("Button_OpenSerial"); });
  EXPECT_EQ(refused.text, "打开串口失败！");
  EXPECT_EQ(caption("Button_OpenSerial"), "打开");

  control<QComboBox>("ComboBox_Port")->setCurrentIndex(3);
  click("Button_OpenSerial");
  ASSERT_EQ(caption("Button_OpenSerial"), "关闭");
  expectHealthyExchange("a vanished port");
}

// Once the device under an open port has vanished, its descriptor reports itself readable for ever
// (POLLIN|POLLERR|POLLHUP, every read gives 0 bytes). Left open, the port kept the event loop
// reading it at once again: a whole core (990 ms of CPU in 1 s). The line now closes such a port.
TEST_F(WindowFaultsTest, AVanishedSerialPortDoesNotKeepTheWindowBusy) {
  VanishingPty vanishing;
  ASSERT_TRUE(vanishing.ready());
  PeerProcess device(SystemPython(),
                     {FixturePath("fault_device.py"), "pty", vanishing.deviceEnd()});
  ASSERT_TRUE(device.waitForLine("READY", 15000));
  openSerialWindow(vanishing.programEnd());
  expectHealthyExchange("opening the port");
  ASSERT_TRUE(vanishing.vanish());
  // The window's own thread: a spinning loop spends nearly all of the second there, an idle one
  // next to nothing.
  const auto threadCpuMs = [] {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1'000'000L;
  };
  const long before = threadCpuMs();
  pauseServingMessages(1000, PauseUnit::Milliseconds);
  EXPECT_LT(threadCpuMs() - before, 500) << "CPU time in 1 s of waiting after the port vanished";
}

} // namespace
} // namespace telvaro
