// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lines/exchange.h"
#include "lines/serial_open_error.h"

#include <QSerialPort>
#include <QTimer>

#include <map>
#include <optional>
#include <string_view>

namespace telvaro {

// None, odd and even are the window's parity list by position; mark and space are offered by the
// command line, for devices that use the parity bit as a ninth data bit.
enum class SerialParity { None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4 };
enum class SerialStopBits { One, OneAndHalf, Two };

// The stop bits a settings text names: "1", "1.5" or "2"; nothing for any other text.
std::optional<SerialStopBits> StopBitsFromText(std::string_view text);

struct SerialSettings {
  int portNumber = 1;
  int32_t baudRate = 9600;
  SerialParity parity = SerialParity::None;
  int dataBits = 8;
  SerialStopBits stopBits = SerialStopBits::One;
};

// The serial line: a port of the computer opened by number, raw binary, no flow control, RTS on.
class SerialLine : public Line {
public:
  // `portOverrides` maps port numbers to device paths (the ComN entries of the settings file);
  // numbers without an entry count through the system's serial devices.
  SerialLine(TrafficLog &log, TextSource timeoutText,
             std::map<int, std::string> portOverrides = {});
  ~SerialLine() override;

  // Opens the port with exclusive access and empties its buffers. False when the device is
  // missing or busy or refuses a setting (1.5 stop bits, for one); the line then stays closed
  // and lastError() says why.
  bool open(const SerialSettings &settings);
  // Switches an open port to another baud rate and parity, for a scan over settings. False when
  // the port is closed or the driver refuses a setting (a pty takes no parity: EINVAL); the port
  // then keeps what it could take, settings() says what that is, and lastError() why.
  bool changeSpeed(int32_t baudRate, SerialParity parity);
  // The settings the open port has.
  const SerialSettings &settings() const { return settings_; }
  // The log line about the last open that failed (code page 936).
  const std::string &lastError() const { return lastError_; }
  // Closing a closed line does nothing. An exchange waiting on the port ends with what came.
  void close();
  bool isOpen() const { return port_.isOpen(); }

  // The device that `portNumber` opens, for the page to show; empty when there is none.
  std::string devicePath(int portNumber) const;
  void setPortOverrides(std::map<int, std::string> overrides) {
    portOverrides_ = std::move(overrides);
  }

  // How long the line must stay silent before bytes that are no answer to the request count as
  // complete: four character times, but never under 10 ms (near ten byte times at 9600 baud,
  // where a character takes about 1.04 ms). At 1200 baud with parity a character takes 9.2 ms.
  static constexpr int kMinSilenceMilliseconds = 10;
  static int SilenceMilliseconds(const SerialSettings &settings);
  // Start, data, parity and stop bits of one character.
  static int CharacterBits(const SerialSettings &settings);
  // MODBUS ASCII allows up to a second between the characters of a frame; a longer gap ends a
  // broken one.
  static constexpr int kAsciiGapMilliseconds = 1000;
  // A write that has not finished after this long fails.
  static constexpr int kWriteTimeoutMilliseconds = 1000;

protected:
  bool transmit(std::span<const uint8_t> bytes) override;
  void drainInput() override;
  void onSlotReset() override { Timer_SerialAnswer.stop(); }
  void onNoAnswerBytes() override;
  void onAnswerUnderway() override;

private:
  void onSerialData();
  void onPortError(QSerialPort::SerialPortError error);

  bool failOpen(SerialOpenProblem problem);

  std::map<int, std::string> portOverrides_;
  // The device the port was opened on, as given (QSerialPort shortens names under /dev).
  std::string openedPath_;
  SerialSettings settings_;
  std::string lastError_;
  QSerialPort port_;
  QTimer Timer_SerialAnswer;
  int silenceMilliseconds_ = kMinSilenceMilliseconds;
};

} // namespace telvaro
