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
};

constexpr int kFloodKib = 10 * 1024;
const QString kWholeAnswer = "<<<01 03 02 00 7B F8 67";
const QString kNoAnswer = "<<<无应答";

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

  // The record of the frame the window sends for `command`.
  QString sentRecord(const QString &command) {
    type("EditBox_Command", command);
    return ">>>" + spaced(command + control<QLineEdit>("EditBox_Crc")->text());
  }

  // A normal exchange after a fault: the request and the device's whole answer, nothing else.
  void expectHealthyExchange(const char *after) {
    EXPECT_EQ(send(commandFor(Whole)), QStringList({sentRecord(commandFor(Whole)), kWholeAnswer}))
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
    const QString sent = sentRecord(command);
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
    // What the system still holds of it arrives within a few rounds of the event loop.
    pauseServingMessages(200, PauseUnit::Milliseconds);
    expectHealthyExchange("a flood");
    figures.usableMs = clock.elapsed();
    figures.longestGapMs = gaps.longestMs();
    figures.residentAfterKib = residentKib();
    return figures;
  }

  // Serves events until `done` holds or `milliseconds` have passed.
  template <typename Done> bool waitFor(Done done, int milliseconds) {
    const QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired())
      pauseServingMessages(10, PauseUnit::Milliseconds);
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
    {HalfAnAnswer, {}},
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
    EXPECT_EQ(records[0], sentRecord(commandFor(fault.behaviour)));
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
  const QString lateSent = sentRecord(commandFor(Late150ms));
  const QString wholeSent = sentRecord(commandFor(Whole));
  type("EditBox_Timeout", "400");
  // The device handles one request after the other: the late answer goes out 150 ms after the
  // first request, the answer to the inner request right after it.
  bool pressed = false;
  QTimer::singleShot(20, [&] {
    type("EditBox_Command", commandFor(Whole));
    click("Button_Send");
    pressed = true;
  });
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
  pauseServingMessages(300, PauseUnit::Milliseconds);
  expectHealthyExchange("a late answer");
}

INSTANTIATE_TEST_SUITE_P(Lines, WindowAnswerFaultsTest,
                         testing::Values(LineUnderTest::TcpClient, LineUnderTest::Serial),
                         [](const testing::TestParamInfo<LineUnderTest> &info) {
                           return info.param == LineUnderTest::TcpClient ? "TcpClient" : "Serial";
                         });

// A device that ends the connection while an answer is due: the wait runs out, the line keeps its
// caption, a send on the broken connection logs nothing, and a new connection works.
TEST_F(WindowFaultsTest, ADeviceThatEndsTheConnectionLeavesALineThatCanBeOpenedAgain) {
  auto device = StartFaultTcpDevice();
  ASSERT_TRUE(device);
  for (Behaviour ending : {CloseMidAnswer, Reset}) {
    SCOPED_TRACE(testing::Message() << "behaviour " << ending);
    connectClient(device->port);
    EXPECT_EQ(send(commandFor(ending)), QStringList({sentRecord(commandFor(ending)), kNoAnswer}));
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
  EXPECT_EQ(send(commandFor(Whole)), QStringList({sentRecord(commandFor(Whole)), kNoAnswer}));
  EXPECT_TRUE(typedDuringWait);
  EXPECT_EQ(control<QLineEdit>("EditBox_Find")->text(), "F0");
  EXPECT_EQ(send(commandFor(Whole)), QStringList({sentRecord(commandFor(Whole)), kNoAnswer}));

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
  // Each arrival ends a TCP answer that is no MODBUS answer: the record holds the first one.
  EXPECT_TRUE(figures.answerRecord.startsWith("<<<00 01 02 03"))
      << figures.answerRecord.left(40).toStdString();
  EXPECT_LE(figures.answerRecord.size(), 3 * kFloodKib * 1024 + 2);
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
  // A pty delivers far faster than a real line: 256 KiB is 23 s of a line at 115200 baud. More
  // only makes the test slow when it ends up in the log as one record (see below).
  constexpr int kSerialFloodKib = 256;
  type("EditBox_Timeout", "100");
  const FloodFigures figures = flood(*device, kSerialFloodKib);
  // Mostly the bytes do not fall silent before the wait runs out. When the device or socat is
  // held up for 10 ms, what came until then is the answer.
  EXPECT_TRUE(figures.answerRecord == kNoAnswer ||
              figures.answerRecord.startsWith("<<<00 01 02 03"))
      << figures.answerRecord.left(40).toStdString();
  EXPECT_LE(figures.answerRecord.size(), 3 * kSerialFloodKib * 1024 + 2);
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
  EXPECT_LT(gaps.longestMs(), 1000);
}

// The serial device vanishes while the port is open (socat ends, as a USB adapter pulled out):
// sends fail without a record, the port can be closed, opening it again is refused with the
// message, and another port works.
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

  ASSERT_TRUE(vanishing.vanish());
  QElapsedTimer clock;
  clock.start();
  const QStringList records = send(commandFor(Whole));
  const qint64 sendMs = clock.elapsed();
  EXPECT_EQ(records, QStringList()) << "a send to a vanished port is refused";
  std::printf("send to a vanished pty: %lld ms, records: %s\n", static_cast<long long>(sendMs),
              qPrintable(records.join(" / ")));
  EXPECT_LT(sendMs, 3000);
  EXPECT_EQ(send(commandFor(Whole)), QStringList());

  click("Button_OpenSerial");
  EXPECT_EQ(caption("Button_OpenSerial"), "打开");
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
  const std::clock_t before = std::clock();
  pauseServingMessages(1000, PauseUnit::Milliseconds);
  const long cpuMs = static_cast<long>((std::clock() - before) * 1000 / CLOCKS_PER_SEC);
  EXPECT_LT(cpuMs, 300) << "CPU time in 1 s of waiting with the vanished port open";
}

} // namespace
} // namespace telvaro
