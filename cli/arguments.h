// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "frame/answers.h"
#include "frame/codecs.h"
#include "lines/dial_in.h"
#include "lines/serial_line.h"

#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace telvaro {

enum class CliCommand { Send, Read, Write, Poll, Crc, Convert, Scan, Devices };
enum class OutputFormat { Text, Csv, Jsonl };

// The server line's options unless told otherwise: the command line holds a fleet, where the
// window starts with one connection.
inline DialInOptions FleetDialIn() {
  DialInOptions options;
  options.maxConnections = 256;
  return options;
}

// The line a command exchanges on. With none named it is the window's start state: the serial
// line on Com1 at 9600 baud, 8 data bits, no parity, one stop bit.
struct LineChoice {
  enum class Kind { Serial, Connect, Listen };
  Kind kind = Kind::Serial;
  // Serial: "ComN" (any case) or a device path.
  std::string serialPort = "Com1";
  SerialSettings serial;
  // Connect: the device's host and port. Listen: the address to listen on (empty for all) and
  // the port (0 lets the system choose).
  std::string host;
  uint16_t port = 0;
  int32_t acceptTimeoutSeconds = 60;
  // Listen: the devices that dial in.
  DialInOptions dialIn = FleetDialIn();
  // Listen: the registration ID the exchanges go to; none for the newest connection.
  std::optional<std::string> device;
  // When the line is lost during the run, reopen it and go on rather than end.
  bool reconnect = false;
};

// scan: the settings and stations to try. Empty lists stand for the line's own baud rate and
// parity.
struct ScanChoice {
  std::vector<int32_t> bauds;
  std::vector<SerialParity> parities;
  int firstStation = 1;
  int lastStation = 247;
  std::string registerText = "40001";
  int32_t marginMs = 50;
};

struct CliOptions {
  CliCommand command = CliCommand::Send;
  LineChoice line;
  // Whether a line option was given at all (crc and convert take none).
  bool lineGiven = false;
  int32_t timeoutMs = 1000;
  // 0 repeats until interrupted.
  int64_t repeat = 1;
  int32_t intervalMs = 1000;
  OutputFormat format = OutputFormat::Text;
  // "-" is the error output.
  std::optional<std::string> logFile;
  bool noCrc = false;
  Framing framing = Framing::Rtu;
  // Modbus TCP: an answer for the request's station and function is taken whatever its
  // transaction id (gateways that do not echo it).
  bool ignoreTransaction = false;
  // read: how many consecutive values one request reads.
  int32_t count = 1;

  // send, crc, convert --from-hex: the digits, upper case.
  std::string hex;
  // read, write: station number, register in the generator's notation, the data type its area
  // picks ("0" registers, "1" bits), value type, and the request they make (hex, no CRC).
  int32_t station = 0;
  std::string registerText;
  std::string dataType;
  ValueType valueType = ValueType::UInt16;
  std::string request;
  // write, convert: the value as typed (UTF-8).
  std::string value;
  bool fromHex = false;
  ScanChoice scan;
  // devices: how long to list the events; none until interrupted.
  std::optional<int32_t> devicesSeconds;
};

struct ParsedArguments {
  enum class Outcome { Run, Help, Version, UsageError };
  Outcome outcome = Outcome::Run;
  CliOptions options;
  // The one-line reason of a usage error.
  std::string error;
};

// Reads the program's arguments (the first is the program itself). Options may stand before or
// after the command and its arguments; a word that reads as a negative number ("-1", "-0.5") is
// an argument, not an option.
ParsedArguments ParseArguments(const QStringList &arguments);

// --help: the commands, the options and examples.
std::string HelpText();

// The command line's names of the parities: "none", "odd", "even", "mark", "space".
std::string_view ParityName(SerialParity parity);

// The command line's names of the value types, in index order: "uint16" ... "float-cdab".
std::string_view ValueTypeName(ValueType type);
// The value type's list index as the request builders and answer checks take it: "0" to "7".
std::string ValueTypeIndex(ValueType type);
// A value type by name (any case) or by its index "0" to "7".
std::optional<ValueType> ValueTypeFromText(std::string_view text);

} // namespace telvaro
