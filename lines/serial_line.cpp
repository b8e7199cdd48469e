// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/serial_line.h"

#include "frame/codepage.h"
#include "lines/serial_ports.h"
#include "lines/socket_io.h"
#include "log/traffic_log.h"

#include <QFileInfo>

#include <algorithm>

#ifdef Q_OS_UNIX
#include "lines/descriptor_write.h"

#include <termios.h>
#endif

namespace telvaro {

namespace {

QSerialPort::Parity qtParity(SerialParity parity) {
  switch (parity) {
  case SerialParity::Odd:
    return QSerialPort::OddParity;
  case SerialParity::Even:
    return QSerialPort::EvenParity;
  case SerialParity::Mark:
    return QSerialPort::MarkParity;
  case SerialParity::Space:
    return QSerialPort::SpaceParity;
  case SerialParity::None:
    break;
  }
  return QSerialPort::NoParity;
}

QSerialPort::StopBits qtStopBits(SerialStopBits stopBits) {
  switch (stopBits) {
  case SerialStopBits::OneAndHalf:
#ifdef Q_OS_UNIX
    // The terminal interface has no 1.5 stop bits; a UART asked for two stop bits with 5 data
    // bits sends one and a half (the only word length for which it knows that setting).
    return QSerialPort::TwoStop;
#else
    return QSerialPort::OneAndHalfStop;
#endif
  case SerialStopBits::Two:
    return QSerialPort::TwoStop;
  case SerialStopBits::One:
    break;
  }
  return QSerialPort::OneStop;
}

// Bytes with a parity error are delivered as they came, not replaced or dropped: the operator
// sees what the line carried and the CRC check judges it.
void stopCheckingParity([[maybe_unused]] QSerialPort &port) {
#ifdef Q_OS_UNIX
  termios settings{};
  if (tcgetattr(port.handle(), &settings) != 0)
    return;
  settings.c_iflag &= ~static_cast<tcflag_t>(INPCK | PARMRK | IGNPAR);
  tcsetattr(port.handle(), TCSANOW, &settings);
#endif
}

} // namespace

std::optional<SerialStopBits> StopBitsFromText(std::string_view text) {
  if (text == "1")
    return SerialStopBits::One;
  if (text == "1.5")
    return SerialStopBits::OneAndHalf;
  if (text == "2")
    return SerialStopBits::Two;
  return std::nullopt;
}

SerialLine::SerialLine(TrafficLog &log, TextSource timeoutText,
                       std::map<int, std::string> portOverrides)
    : Line(LineKind::Serial, log, std::move(timeoutText)),
      portOverrides_(std::move(portOverrides)) {
  Timer_SerialAnswer.setSingleShot(true);
  Timer_SerialAnswer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&Timer_SerialAnswer, &QTimer::timeout, &port_, [this] { markDone(); });
  QObject::connect(&port_, &QSerialPort::readyRead, &port_, [this] { onSerialData(); });
  // Line errors are ignored, but a device that is gone (an adapter pulled out, a pty whose other
  // end closed) is closed here: its descriptor would otherwise report itself readable for ever and
  // keep the event loop spinning. A failed read of a port whose device is still there is let be.
  QObject::connect(&port_, &QSerialPort::errorOccurred, &port_,
                   [this](QSerialPort::SerialPortError error) { onPortError(error); });
}

SerialLine::~SerialLine() { close(); }

int SerialLine::CharacterBits(const SerialSettings &settings) {
  const int stopBits = settings.stopBits == SerialStopBits::One ? 1 : 2;
  const int parityBits = settings.parity == SerialParity::None ? 0 : 1;
  return 1 + settings.dataBits + parityBits + stopBits;
}

int SerialLine::SilenceMilliseconds(const SerialSettings &settings) {
  const int characterBits = CharacterBits(settings);
  const int64_t baud = std::max<int64_t>(1, settings.baudRate);
  // Rounded up, so that the line never waits less than four whole characters.
  const int64_t fourCharacters = (4 * characterBits * int64_t{1000} + baud - 1) / baud;
  return static_cast<int>(std::clamp<int64_t>(fourCharacters, kMinSilenceMilliseconds, 60'000));
}

std::string SerialLine::devicePath(int portNumber) const {
  const auto given = portOverrides_.find(portNumber);
  if (given != portOverrides_.end())
    return given->second;
  return SerialDevicePath(portNumber, {}, SystemSerialDevices());
}

bool SerialLine::open(const SerialSettings &settings) {
  if (port_.isOpen())
    return true;
  const std::string path = devicePath(settings.portNumber);
  auto fail = [&](SerialOpenFailure failure, std::string reason) {
    SerialOpenProblem problem;
    problem.failure = failure;
    problem.portNumber = settings.portNumber;
    problem.devicePath = path;
    problem.systemReason = std::move(reason);
    if (failure == SerialOpenFailure::NoDevice)
      problem.existingDevices = ExistingSerialDevices();
    return failOpen(problem);
  };
  if (path.empty())
    return fail(SerialOpenFailure::NoDevice, {});
  if (settings.dataBits < 5 || settings.dataBits > 8)
    return fail(SerialOpenFailure::SettingRefused, std::to_string(settings.dataBits) + " 个数据位");
#ifdef Q_OS_UNIX
  if (settings.stopBits == SerialStopBits::OneAndHalf && settings.dataBits != 5)
    return fail(SerialOpenFailure::SettingRefused, "1.5 个停止位只能配 5 个数据位");
#endif
  port_.setPortName(QString::fromStdString(path));
  openedPath_ = path;
  if (!port_.setBaudRate(settings.baudRate) ||
      !port_.setDataBits(static_cast<QSerialPort::DataBits>(settings.dataBits)) ||
      !port_.setParity(qtParity(settings.parity)) ||
      !port_.setStopBits(qtStopBits(settings.stopBits)) ||
      !port_.setFlowControl(QSerialPort::NoFlowControl))
    return fail(SerialOpenFailure::SettingRefused, port_.errorString().toStdString());
  if (!port_.open(QIODevice::ReadWrite)) {
    const SerialOpenProblem problem =
        InspectSerialOpenFailure(settings.portNumber, path, port_.error(), port_.errorString());
    port_.clearError();
    return failOpen(problem);
  }
  // A pseudo terminal has no modem lines; RTS is set where the device has one.
  port_.setRequestToSend(true);
  stopCheckingParity(port_);
  port_.clear(QSerialPort::AllDirections);
  port_.clearError();
  lastError_.clear();
  settings_ = settings;
  silenceMilliseconds_ = SilenceMilliseconds(settings);
  return true;
}

bool SerialLine::changeSpeed(int32_t baudRate, SerialParity parity) {
  if (!port_.isOpen()) {
    lastError_ = Cp936<"串口未打开">();
    return false;
  }
  bool changed = port_.setBaudRate(baudRate);
  if (changed)
    settings_.baudRate = baudRate;
  if (changed && port_.setParity(qtParity(parity)))
    settings_.parity = parity;
  else
    changed = false;
  if (!changed)
    lastError_ = Utf8ToCp936(port_.errorString().toStdString());
  port_.clearError();
  // The driver's parity setting switches input parity checking back on.
  stopCheckingParity(port_);
  port_.clear(QSerialPort::AllDirections);
  silenceMilliseconds_ = SilenceMilliseconds(settings_);
  return changed;
}

void SerialLine::onPortError(QSerialPort::SerialPortError error) {
  if (!port_.isOpen())
    return;
  const bool nodeGone = !QFileInfo::exists(QString::fromStdString(openedPath_));
  if (error != QSerialPort::ResourceError && !(error == QSerialPort::ReadError && nodeGone))
    return;
  const std::string why =
      nodeGone ? Cp936<"设备已不存在">() : Utf8ToCp936(port_.errorString().toStdString());
  close();
  reportLost(Cp936<"串口已关闭: ">() + Utf8ToCp936(openedPath_) + " (" + why + ")");
}

bool SerialLine::failOpen(SerialOpenProblem problem) {
  lastError_ = SerialOpenErrorText(problem);
  return false;
}

void SerialLine::close() {
  if (!port_.isOpen())
    return;
  port_.close();
  // Nothing more can come: an exchange waiting on the port ends with what did.
  markDone();
}

bool SerialLine::transmit(std::span<const uint8_t> bytes) {
  if (!port_.isOpen())
    return false;
  // What came before this request, and whatever an earlier one left unsent, is no part of it.
  port_.clear(QSerialPort::AllDirections);
  if (bytes.empty())
    return true;
#ifdef Q_OS_UNIX
  // Qt's buffer is empty after the clear, so the frame goes to the device at once. Qt's own write
  // path arms a write notifier and waits for it: a poll and two wake-ups of the event loop more
  // for every frame.
  return WriteAllBytes(port_.handle(), bytes, kWriteTimeoutMilliseconds, DescriptorKind::Terminal);
#else
  const auto size = static_cast<qint64>(bytes.size());
  if (port_.write(reinterpret_cast<const char *>(bytes.data()), size) != size)
    return false;
  while (port_.bytesToWrite() > 0) {
    if (!port_.waitForBytesWritten(kWriteTimeoutMilliseconds))
      return false;
  }
  return true;
#endif
}

void SerialLine::drainInput() {
  if (!port_.isOpen())
    return;
  // The port is cleared before a frame goes out; what the system already holds for an exchange
  // still waiting is that exchange's answer, so it is read first. Without one it can go unread.
  if (isWaiting())
    port_.waitForReadyRead(0);
  onSerialData();
}

void SerialLine::onSerialData() { takeArrival(BytesOf(port_.readAll())); }

void SerialLine::onNoAnswerBytes() { Timer_SerialAnswer.start(silenceMilliseconds_); }

void SerialLine::onAnswerUnderway() {
  // An RTU answer under way waits for its last byte however long; an ASCII one for its CR LF, but
  // only while its characters keep coming.
  if (framing() == Framing::Ascii)
    Timer_SerialAnswer.start(kAsciiGapMilliseconds);
  else
    Timer_SerialAnswer.stop();
}

} // namespace telvaro
