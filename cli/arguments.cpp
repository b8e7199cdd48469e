// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/arguments.h"

#include "frame/codepage.h"
#include "frame/frame_bytes.h"
#include "frame/requests.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <limits>

namespace telvaro {

namespace {

// Turns the words of a command line into an outcome, an error text and filled CliOptions.
// ParseArguments reorders the words, lets QCommandLineParser split them, then runs the readers for
// command, line, exchange and scan, the cross-checks and at last the building of the request. The
// steps share one Reader that keeps the first failure, so later steps may run over half-filled
// options without changing the message. HelpText and the parser are fed from the same option
// table. The names here stand in the order of ValueType's values, which index them.
constexpr std::array<std::string_view, 8> kValueTypeNames = {
    "uint16",     "int16",      "uint32-abcd", "uint32-cdab",
    "int32-abcd", "int32-cdab", "float-abcd",  "float-cdab"};

// HelpText prints this ahead of the generated option list. Defaults and ranges are typed by hand
// here and in kOptions, so a limit changed in one of the readers has to be changed in these texts
// too.
const char kSynopsis[] = R"(Usage:
  telvaro-cli [LINE] [OPTIONS] send HEX          wrapped in the framing (RTU: CRC appended, unless
                                                 --no-crc), answer printed
  telvaro-cli [LINE] [OPTIONS] read STATION REGISTER [TYPE] [--count N]
  telvaro-cli [LINE] [OPTIONS] write STATION REGISTER VALUE [TYPE]
  telvaro-cli [LINE] [OPTIONS] poll              every script of the run directory, one row per script
  telvaro-cli [LINE] [OPTIONS] scan [--bauds LIST] [--parities LIST] [--stations FROM-TO]
                                                 [--register REG] [--margin MS]
                                                 one read per station and setting, one row per
                                                 device that answers
  telvaro-cli --listen [ADDR:]PORT [OPTIONS] devices [SECONDS]
                                                 one row per event of the devices that dial in,
                                                 until interrupted or for SECONDS
  telvaro-cli crc HEX                            prints the check the window shows ("840A"; the
                                                 LRC with --framing ascii)
  telvaro-cli convert TYPE VALUE                 register words as hex, as the converter panel
  telvaro-cli convert TYPE --from-hex HEX        the value of register words

LINE, one of (the serial line on Com1 when none is given):
  --serial PORT [--baud N] [--parity P] [--data-bits N] [--stop-bits S]
                     ComN as the window resolves it ([SerialPorts] of setup.ini included), or a
                     device path
  --connect HOST:PORT
                     the TCP client line: connects to the device (HOST alone: port 502 with
                     --framing tcp)
  --listen [ADDR:]PORT [--accept-timeout SECONDS] [--device ID]
                     the TCP server line: waits for a device to connect, then exchanges with
                     the newest connection, or with the device registered as ID (--device:
                     waits for that one; a device that dials again is served on its new link)

The server line holds up to --max-connections N devices (256; at the limit the one silent
longest makes room). --registration first (default): the first arrival of a connection that is
not a frame is its registration ID; prefix: the same bytes also stand in front of every later
packet and are taken off; none: devices are known by address and port. --heartbeat HEX: the
devices' heartbeat packet, never taken for an answer; --heartbeat-timeout S: a device silent
that long is dropped (0, the default, never). An ID is shown as text when it is printable
ASCII, otherwise as hex digits; --device takes it as shown.

FRAMING (--framing): rtu (default, every line), tcp (Modbus TCP: MBAP header, no CRC; the TCP
lines only) or ascii (":", hex digits, LRC, CR LF; every line). HEX is station, function and
data in every framing; frame and answer are printed as they went over the wire (ASCII as text).

REGISTER in the generator's notation: the area digit, then the register number counted from 1
("40001" holding register 0, "30011" input register 10, "00003" coil 2, "10004" discrete input 3).
TYPE: uint16 (default), int16, uint32-abcd, uint32-cdab, int32-abcd, int32-cdab, float-abcd,
float-cdab, or the value type's index 0 to 7. Coils and discrete inputs take no type.

Output: one result per exchange (per script in poll) with time, then for send frame, answer; for
read and write station, register, type, value, frame, answer (read --count N: one row per value,
each with its own register); for poll script, value, frame,
answer; and ok (an answer came and passed its checks). Check messages stand as the value. On the
server line every row ends with device, the registration ID the exchange went to (empty when
there is none); poll sends a script that names a device to that device, and a device that is not
connected gives "设备未连接" at once with nothing sent.

devices: rows time, event (connected, registered, heartbeat, replaced, offline, gone),
connection, device, address, port. Exit 0 at the end.

scan: LIST is comma separated; --bauds (the line's baud rate) and --parities (the line's parity)
apply to the serial line. Each station is waited for the answer's transfer time plus --margin MS
(50), on TCP the margin alone. Rows: time, baud, parity, station, answer, exception (the code or
empty). Bytes with a wrong check or from another station count as noise, not as a device. Exit 0
when any device answered, 1 when none did; a summary goes to the error output.

A line lost during the run (the device closed the connection, the adapter was pulled out) is
told on the error output at once, and the run ends with status 3 after the row of the exchange
under way. With --reconnect the line is reopened instead (--connect: every second; --listen: the
device's next connection; --serial: when its device is back) and the run goes on. A row whose
exchange failed because the line was down says why in "error": a field of its own in jsonl, a
last column of csv and text with --reconnect.

Exit status: 0 every exchange answered and passed its checks; 1 any did not; 2 usage error;
3 the line could not be opened, no device (or not the --device one) connected in time, or
the line was lost.
SIGINT and SIGTERM end the run after the exchange under way.

)";

// Begins with a line break, which leaves an empty line between the option list and the examples.
const char kExamples[] = R"(
Examples:
  telvaro-cli --serial Com1 --baud 19200 --parity even read 1 40001
  telvaro-cli --serial /dev/ttyUSB0 read 17 30011 float-cdab
  telvaro-cli --connect 192.168.1.90:502 --format jsonl --repeat 0 --interval 100 read 1 40001 int32-abcd
  telvaro-cli --listen 0.0.0.0:9000 --accept-timeout 120 write 1 40001 -5 int16
  telvaro-cli --listen 9000 --heartbeat 4645 --device 860000000000001 read 1 40001
  telvaro-cli --listen 9000 --heartbeat-timeout 120 --format csv poll
  telvaro-cli --listen 9000 --heartbeat 4645 devices 600
  telvaro-cli --connect 192.168.1.90:502 send 010300000001
  telvaro-cli --connect 192.168.1.90:502 --no-crc send 010300000001840A
  telvaro-cli --connect 192.168.1.90 --framing tcp read 1 40001 --count 10
  telvaro-cli --connect 192.168.1.90 --framing tcp send 010300000002
  telvaro-cli --serial /dev/ttyUSB0 --framing ascii read 17 40001 float-abcd
  telvaro-cli --serial Com3 --run-directory ~/telvaro --format csv --log traffic.log poll
  telvaro-cli --serial /dev/ttyUSB0 scan --bauds 9600,19200 --parities none,even
  telvaro-cli --connect 192.168.1.90:502 scan --stations 1-32 --register 30001
  telvaro-cli crc 010300000001
  telvaro-cli convert float-abcd 12.3
  telvaro-cli convert int32-cdab --from-hex 1DC0FFFE
)";

// One row serves three places: ParseArguments registers it with the parser, optionsFirst learns
// from it whether a value follows, and HelpText prints it.
struct Option {
  const char *name;
  const char *valueName; // empty for a switch
  const char *description;
};

// The readers look options up by these names as plain strings. A name asked for but not listed
// here counts as not set, with a warning from Qt at run time and no error when compiling.
constexpr Option kOptions[] = {
    {"serial", "PORT", "Serial line: ComN or a device path."},
    {"baud", "N", "Baud rate of the serial line (9600)."},
    {"parity", "P", "Parity: none, odd, even, mark or space (none)."},
    {"data-bits", "N", "Data bits, 5 to 8 (8)."},
    {"stop-bits", "S", "Stop bits: 1, 1.5 or 2 (1)."},
    {"connect", "HOST:PORT", "TCP client line: connect to the device."},
    {"listen", "[ADDR:]PORT", "TCP server line: wait for the device to connect."},
    {"accept-timeout", "SECONDS", "How long --listen waits for the device (60)."},
    {"device", "ID", "--listen: exchange with the device registered as ID."},
    {"max-connections", "N", "--listen: connections held at once (256)."},
    {"registration", "MODE", "--listen: none, first or prefix (first)."},
    {"heartbeat", "HEX", "--listen: the devices' heartbeat packet as hex digits (none)."},
    {"heartbeat-timeout", "S", "--listen: drop a device silent S seconds; 0 never (0)."},
    {"reconnect", "", "A line lost during the run is reopened, and the run goes on."},
    {"timeout", "MS", "How long to wait for each answer (1000)."},
    {"repeat", "N", "Exchanges (passes for poll) to make; 0 until interrupted (1)."},
    {"interval", "MS", "From the start of one request or pass to the next; 0 back to back (1000)."},
    {"format", "FORMAT", "Output: text, csv or jsonl (text)."},
    {"log", "FILE", "Append the traffic records, as the window shows them, to FILE (- stderr)."},
    {"run-directory", "DIR", "Where setup.ini and script/ are (where the window keeps them)."},
    {"no-crc", "", "send: HEX already ends in its CRC (RTU only)."},
    {"framing", "FRAMING", "Framing: rtu, tcp or ascii (rtu)."},
    {"ignore-transaction", "", "Modbus TCP: answers need not echo the transaction id."},
    {"count", "N", "read: N consecutive values in one request (1)."},
    {"from-hex", "HEX", "convert: the register words to read a value from."},
    {"bauds", "LIST", "scan: baud rates to try, comma separated (the line's)."},
    {"parities", "LIST", "scan: parities to try, comma separated (the line's)."},
    {"stations", "FROM-TO", "scan: the stations to try, 1 to 255 (1-247)."},
    {"register", "REG", "scan: the register to read (40001)."},
    {"margin", "MS", "scan: the wait past the answer's transfer time (50)."},
    {"help", "", "Show this help."},
    {"version", "", "Show the version."},
};

// Gives null for a name not in the table. That includes "h", which ParseArguments adds as a second
// name for help; as a switch it needs no value, so optionsFirst treats it rightly all the same.
const Option *findOption(QStringView name) {
  for (const Option &option : kOptions)
    if (name == QLatin1StringView(option.name))
      return &option;
  return nullptr;
}

// A word that reads as a negative number is an argument ("write 1 40001 -5 int16").
bool isOptionWord(const QString &word) {
  // A lone "-" is an argument. "-5" and "-.5" are arguments too, while "-h", "-baud" and "--5" are
  // option words.
  if (word.size() < 2 || word[0] != u'-')
    return false;
  if (word[1] == u'-')
    return true;
  return !(word[1].isDigit() || word[1] == u'.');
}

// Options and their values first, then every argument after "--", so that QCommandLineParser sees
// options anywhere on the line and never takes a negative number for one.
QStringList optionsFirst(const QStringList &arguments) {
  // "telvaro-cli write 1 40001 -5 --baud 19200" becomes "telvaro-cli --baud 19200 -- write 1 40001
  // -5". The program name stays in front, because the parser skips the first word; value(0) gives
  // an empty string when the list itself is empty.
  QStringList options{arguments.value(0)};
  QStringList positionals;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString &word = arguments[i];
    // After a "--" typed by the user the rest is taken over as it stands, even words that look
    // like options.
    if (word == QLatin1StringView("--")) {
      positionals += arguments.mid(i + 1);
      break;
    }
    if (!isOptionWord(word)) {
      positionals << word;
      continue;
    }
    options << word;
    // One dash or two give the same name, in step with the ParseAsLongOptions mode set in
    // ParseArguments.
    const QStringView name = QStringView(word).mid(word.startsWith(u"--") ? 2 : 1);
    const Option *option = findOption(name);
    // The next word goes along as the value whatever it looks like, so "--log -" and "--interval
    // -5" keep their pairs. "--baud=9600" matches no table name and rightly takes no further word.
    // An unknown option, or one at the end without its value, is passed on for the parser to
    // report.
    if (option && *option->valueName && i + 1 < arguments.size())
      options << arguments[++i];
  }
  // The "--" is added even when there are no positional words; behind it the parser reads "-5" as
  // an argument.
  return options << QStringLiteral("--") << positionals;
}

struct Failure {
  std::string reason;
};

std::string utf8(const QString &text) { return text.toUtf8().toStdString(); }

// A whole decimal number within [low, high].
std::optional<int64_t> readWhole(const QString &text, int64_t low, int64_t high) {
  // Digits alone pass, so a sign, a decimal point or an empty text is refused, while leading zeros
  // are fine: "007" is 7.
  static const QRegularExpression whole(QStringLiteral("^[0-9]+$"));
  if (!whole.match(text).hasMatch())
    return std::nullopt;
  bool ok = false;
  const qlonglong value = text.toLongLong(&ok);
  // ok is false for a number past 64 bits, so twenty nines are refused and do not wrap round into
  // the range.
  if (!ok || value < low || value > high)
    return std::nullopt;
  return value;
}

// The digits of a HEX argument in upper case; nothing when it is empty, odd or not hexadecimal.
std::optional<std::string> readHex(const QString &text) {
  // Blanks between the bytes and a "0x" prefix are refused as well. "ab3f" comes back as "AB3F".
  static const QRegularExpression hex(QStringLiteral("^([0-9A-Fa-f]{2})+$"));
  if (!hex.match(text).hasMatch())
    return std::nullopt;
  return utf8(text.toUpper());
}

// HOST:PORT, [ADDR:]PORT or [IPv6]:PORT. The port may be 0 only where `portZeroAllowed`.
std::optional<std::pair<std::string, uint16_t>> readEndpoint(const QString &text, bool needHost,
                                                             bool portZeroAllowed) {
  // Splitting at the last colon keeps IPv6 hosts whole: "[::1]:502" gives "[::1]" and 502, and the
  // brackets are taken off below. Without a colon the whole text is the port, so "9000" has an
  // empty host.
  const qsizetype colon = text.lastIndexOf(u':');
  QString host = colon < 0 ? QString() : text.left(colon);
  const QString portText = colon < 0 ? text : text.mid(colon + 1);
  if (host.startsWith(u'[') && host.endsWith(u']'))
    host = host.mid(1, host.size() - 2);
  const auto port = readWhole(portText, portZeroAllowed ? 0 : 1, 65535);
  // An empty host is fine for --listen, where the address is optional, and refused for --connect,
  // which needs somewhere to go.
  if (!port || (needHost && host.isEmpty()))
    return std::nullopt;
  return std::pair{utf8(host), static_cast<uint16_t>(*port)};
}

// Read in both directions: parityFromName goes from text to value, ParityName from value to text.
// The texts are literals, so views of them stay valid for the whole run.
constexpr std::pair<const char *, SerialParity> kParityNames[] = {{"none", SerialParity::None},
                                                                  {"odd", SerialParity::Odd},
                                                                  {"even", SerialParity::Even},
                                                                  {"mark", SerialParity::Mark},
                                                                  {"space", SerialParity::Space}};

std::optional<SerialParity> parityFromName(const QString &name) {
  for (const auto &[text, parity] : kParityNames)
    if (name.compare(QLatin1StringView(text), Qt::CaseInsensitive) == 0)
      return parity;
  return std::nullopt;
}

// Gives the readers typed access to the parsed options and gathers their complaints. It keeps a
// reference to the parser, which has to outlive it. A failure does not stop the steps that follow,
// so whoever uses the options has to look at failure() first.
class Reader {
public:
  explicit Reader(const QCommandLineParser &parser) : parser_(parser) {}

  // The whole number of an option within [low, high], or `fallback` when it is not given.
  int64_t whole(const char *name, int64_t low, int64_t high, int64_t fallback) {
    // The fallback is not checked against the range: it is the caller's default and is returned as
    // it is.
    if (!parser_.isSet(QLatin1StringView(name)))
      return fallback;
    const QString text = parser_.value(QLatin1StringView(name));
    if (auto value = readWhole(text, low, high))
      return *value;
    fail("--" + std::string(name) + " takes a whole number from " + std::to_string(low) + " to " +
         std::to_string(high) + ", not \"" + utf8(text) + "\"");
    // After a refused value the caller still gets a number it can store and cast; the recorded
    // failure is what makes the whole parse end as a usage error.
    return fallback;
  }

  bool isSet(const char *name) const { return parser_.isSet(QLatin1StringView(name)); }
  QString value(const char *name) const { return parser_.value(QLatin1StringView(name)); }

  // The first reason wins. Later ones are often mere consequences of it, and the user is told one
  // thing to correct.
  void fail(std::string reason) {
    if (!failure_)
      failure_ = Failure{std::move(reason)};
  }
  const std::optional<Failure> &failure() const { return failure_; }

private:
  const QCommandLineParser &parser_;
  std::optional<Failure> failure_;
};

std::optional<Framing> framingFromName(const QString &name) {
  static constexpr std::pair<const char *, Framing> kNames[] = {
      {"rtu", Framing::Rtu}, {"tcp", Framing::ModbusTcp}, {"ascii", Framing::Ascii}};
  for (const auto &[text, framing] : kNames)
    if (name.compare(QLatin1StringView(text), Qt::CaseInsensitive) == 0)
      return framing;
  return std::nullopt;
}

// readLine calls this before anything else, because the default port of --connect depends on the
// framing. Without --framing the value already in the options stays.
void readFraming(Reader &reader, CliOptions &options) {
  if (reader.isSet("framing")) {
    const auto framing = framingFromName(reader.value("framing"));
    if (!framing)
      return reader.fail("--framing takes rtu, tcp or ascii, not \"" +
                         utf8(reader.value("framing")) + "\"");
    options.framing = *framing;
  }
  // Stored whatever the framing is; checkOptionsFitCommand refuses it later for anything but
  // Modbus TCP.
  options.ignoreTransaction = reader.isSet("ignore-transaction");
}

std::optional<Registration> registrationFromName(const QString &name) {
  static constexpr std::pair<const char *, Registration> kNames[] = {
      {"none", Registration::None},
      {"first", Registration::First},
      {"prefix", Registration::Prefix}};
  for (const auto &[text, registration] : kNames)
    if (name.compare(QLatin1StringView(text), Qt::CaseInsensitive) == 0)
      return registration;
  return std::nullopt;
}

// Reached with --listen alone. The values already in dialIn are passed as fallbacks, so its
// defaults are kept where they are declared and not repeated here.
void readDialIn(Reader &reader, LineChoice &line) {
  DialInOptions &dialIn = line.dialIn;
  // The open-file limit bounds it in practice; the program raises its own to the hard limit.
  dialIn.maxConnections =
      static_cast<int>(reader.whole("max-connections", 1, 1'000'000, dialIn.maxConnections));
  if (reader.isSet("registration")) {
    const auto registration = registrationFromName(reader.value("registration"));
    if (!registration)
      return reader.fail("--registration takes none, first or prefix, not \"" +
                         utf8(reader.value("registration")) + "\"");
    dialIn.registration = *registration;
  }
  if (reader.isSet("heartbeat")) {
    const auto hex = readHex(reader.value("heartbeat"));
    if (!hex)
      return reader.fail("--heartbeat takes the packet as an even number of hex digits, not \"" +
                         utf8(reader.value("heartbeat")) + "\"");
    // From here on the packet is bytes, not digits: "4645" becomes the two bytes 0x46 and 0x45.
    dialIn.heartbeat = FrameBytes(*hex);
  }
  // The upper bound is 365 days, 31,536,000 seconds, which fits the int it is cast to.
  dialIn.heartbeatTimeoutSeconds = static_cast<int>(
      reader.whole("heartbeat-timeout", 0, 86400 * 365, dialIn.heartbeatTimeoutSeconds));
  if (reader.isSet("device")) {
    line.device = utf8(reader.value("device"));
    // "--device=" is set but empty, and an empty ID could name no device.
    if (line.device->empty())
      return reader.fail("--device takes a registration ID");
    // Has to come after --registration is read, since it tests the result. With no registration a
    // connection never gets an ID to be found by.
    if (dialIn.registration == Registration::None)
      return reader.fail("--device needs a registration: --registration first or prefix");
  }
}

// Settles the framing, refuses options of another kind of line, then fills the fields of the one
// line chosen. It runs for every command, crc and convert included; with no line option the kind
// becomes Serial.
void readLine(Reader &reader, CliOptions &options) {
  readFraming(reader, options);
  const bool serial = reader.isSet("serial");
  const bool connect = reader.isSet("connect");
  const bool listen = reader.isSet("listen");
  // Remembers that a line was named, because the kind alone cannot tell a typed --serial from the
  // default.
  options.lineGiven = serial || connect || listen;
  if (int(serial) + int(connect) + int(listen) > 1)
    return reader.fail("give one line: --serial, --connect or --listen");
  LineChoice &line = options.line;
  line.reconnect = reader.isSet("reconnect");
  if (connect || listen) {
    // The scan lists are here too: a TCP line has no baud rate or parity to vary.
    for (const char *serialOnly : {"baud", "parity", "data-bits", "stop-bits", "bauds", "parities"})
      if (reader.isSet(serialOnly))
        return reader.fail("--" + std::string(serialOnly) + " applies to --serial only");
  }
  // Covers --connect, --serial and the default serial line alike.
  for (const char *listenOnly : {"accept-timeout", "device", "max-connections", "registration",
                                 "heartbeat", "heartbeat-timeout"})
    if (!listen && reader.isSet(listenOnly))
      return reader.fail("--" + std::string(listenOnly) + " applies to --listen only");

  if (connect) {
    line.kind = LineChoice::Kind::Connect;
    QString endpointText = reader.value("connect");
    // Modbus TCP has its own port: a host alone means 502.
    if (options.framing == Framing::ModbusTcp &&
        (!endpointText.contains(u':') || endpointText.endsWith(u']')))
      endpointText += QStringLiteral(":502");
    const auto endpoint = readEndpoint(endpointText, true, false);
    if (!endpoint)
      return reader.fail("--connect takes HOST:PORT, not \"" + utf8(reader.value("connect")) +
                         "\"");
    std::tie(line.host, line.port) = *endpoint;
    return;
  }
  if (listen) {
    line.kind = LineChoice::Kind::Listen;
    // The address may be missing here, and port 0 is let through: for a listening socket it asks
    // the system to pick a free port.
    const auto endpoint = readEndpoint(reader.value("listen"), false, true);
    if (!endpoint)
      return reader.fail("--listen takes [ADDR:]PORT, not \"" + utf8(reader.value("listen")) +
                         "\"");
    std::tie(line.host, line.port) = *endpoint;
    line.acceptTimeoutSeconds =
        static_cast<int32_t>(reader.whole("accept-timeout", 0, 86400, line.acceptTimeoutSeconds));
    // Leaves before the serial part, so the serial settings of a TCP line keep their defaults.
    return readDialIn(reader, line);
  }
  line.kind = LineChoice::Kind::Serial;
  // Without --serial the port name already in the options stands, but the settings below are still
  // read, so "--baud 19200" alone applies to the default port.
  if (serial) {
    line.serialPort = utf8(reader.value("serial"));
    if (line.serialPort.empty())
      return reader.fail("--serial takes ComN or a device path");
  }
  // The bound of 100,000,000 stays well within the 32 bits of the field.
  line.serial.baudRate =
      static_cast<int32_t>(reader.whole("baud", 1, 100'000'000, line.serial.baudRate));
  line.serial.dataBits = static_cast<int>(reader.whole("data-bits", 5, 8, line.serial.dataBits));
  if (reader.isSet("parity")) {
    const auto parity = parityFromName(reader.value("parity"));
    if (!parity)
      return reader.fail("--parity takes none, odd, even, mark or space");
    line.serial.parity = *parity;
  }
  if (reader.isSet("stop-bits")) {
    const auto stopBits = StopBitsFromText(utf8(reader.value("stop-bits")));
    if (!stopBits)
      return reader.fail("--stop-bits takes 1, 1.5 or 2");
    line.serial.stopBits = *stopBits;
  }
}

// Reads what is common to the exchanges. Options a command has no use for are read all the same
// and refused afterwards in checkOptionsFitCommand.
void readExchangeOptions(Reader &reader, CliOptions &options) {
  // Held in 64 bits because Reader::whole compares in 64 bits; keeping the milliseconds at or
  // below it makes the casts exact.
  constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
  options.timeoutMs = static_cast<int32_t>(reader.whole("timeout", 0, kInt32Max, 1000));
  // 0 stands for no end, so it has to stay inside the range.
  options.repeat = reader.whole("repeat", 0, std::numeric_limits<int64_t>::max(), 1);
  options.intervalMs = static_cast<int32_t>(reader.whole("interval", 0, kInt32Max, 1000));
  if (reader.isSet("format")) {
    // Compared letter by letter, unlike the parity and framing names: "csv" is known and "CSV" is
    // not.
    const QString format = reader.value("format");
    if (format == QLatin1StringView("text"))
      options.format = OutputFormat::Text;
    else if (format == QLatin1StringView("csv"))
      options.format = OutputFormat::Csv;
    else if (format == QLatin1StringView("jsonl"))
      options.format = OutputFormat::Jsonl;
    else
      reader.fail("--format takes text, csv or jsonl, not \"" + utf8(format) + "\"");
  }
  if (reader.isSet("log")) {
    // "-" is stored as it is and stands for the error output; only an empty name is refused.
    options.logFile = utf8(reader.value("log"));
    if (options.logFile->empty())
      reader.fail("--log takes a file name, or - for the error output");
  }
  options.noCrc = reader.isSet("no-crc");
  // A rough bound. How many values fit one request depends on the type and area, so the real limit
  // is checked in buildRequest.
  options.count = static_cast<int32_t>(reader.whole("count", 1, 65535, 1));
}

// The six other types take two registers for each value, which buildRequest counts on.
bool isSingleRegisterType(ValueType type) {
  return type == ValueType::UInt16 || type == ValueType::Int16;
}

// The data type the register's area digit picks: "0" registers (4, 3), "1" bits (0, 1).
std::optional<std::string> dataTypeOfArea(std::string_view registerText) {
  // An empty text is turned into a zero character first, because front() must not be called on it,
  // and so ends in the default branch.
  switch (registerText.empty() ? '\0' : registerText.front()) {
  case '3':
  case '4':
    return "0";
  case '0':
  case '1':
    return "1";
  default:
    return std::nullopt;
  }
}

bool isRegisterText(const QString &text) {
  // At least five digits, the first an area digit: "40001" and "400001" pass, "4001" is too short
  // and "20001" names no area.
  static const QRegularExpression digits(QStringLiteral("^[0-9]{5,}$"));
  return digits.match(text).hasMatch() && dataTypeOfArea(utf8(text));
}

// STATION REGISTER, checked; the request itself is built by the caller.
void readTarget(Reader &reader, const QStringList &words, CliOptions &options) {
  // Indexes words 1 and 2, so the caller must have checked the number of words with arity first.
  const auto station = readWhole(words[1], 0, 255);
  if (!station)
    return reader.fail("STATION is a number from 0 to 255, not \"" + utf8(words[1]) + "\"");
  options.station = static_cast<int32_t>(*station);
  options.registerText = utf8(words[2]);
  // Empty when the area digit is unknown; the check that follows then records the failure, so an
  // empty data type does not get as far as buildRequest.
  options.dataType = dataTypeOfArea(options.registerText).value_or("");
  if (!isRegisterText(words[2]))
    return reader.fail("REGISTER is the area digit 0, 1, 3 or 4 and the register number from 1, "
                       "as \"40001\", not \"" +
                       options.registerText + "\"");
}

// `at` is the place of TYPE among the words, with the command at 0. A missing word is no mistake:
// the value type already in the options stays.
void readType(Reader &reader, const QStringList &words, qsizetype at, CliOptions &options) {
  if (words.size() <= at)
    return;
  const auto type = ValueTypeFromText(utf8(words[at]));
  if (!type)
    return reader.fail("TYPE \"" + utf8(words[at]) +
                       "\" is none of uint16, int16, uint32-abcd, uint32-cdab, int32-abcd, "
                       "int32-cdab, float-abcd, float-cdab, 0 to 7");
  options.valueType = *type;
}

// Each branch stores its command before it checks the arguments, because the later steps choose
// what to read and compare by that field even when a failure has been recorded.
void readCommand(Reader &reader, const QStringList &words, CliOptions &options) {
  if (words.isEmpty())
    return reader.fail(
        "no command: send, read, write, poll, scan, devices, crc or convert (see --help)");
  const QString &command = words[0];
  // Counts the words after the command, so "read 1 40001" has two. A branch must stop when this
  // returns false, or it would index words that are not there.
  auto arity = [&](qsizetype least, qsizetype most, const char *usage) {
    if (words.size() - 1 < least || words.size() - 1 > most) {
      reader.fail(std::string("usage: telvaro-cli ") + usage);
      return false;
    }
    return true;
  };
  // Shared by send, crc and convert --from-hex, which all leave their digits in options.hex in
  // upper case.
  auto hexArgument = [&](const QString &text) {
    if (auto hex = readHex(text)) {
      options.hex = *hex;
      return;
    }
    reader.fail("HEX must be an even number of hexadecimal digits, not \"" + utf8(text) + "\"");
  };

  if (command == QLatin1StringView("send")) {
    options.command = CliCommand::Send;
    if (arity(1, 1, "[LINE] [OPTIONS] send HEX"))
      hexArgument(words[1]);
    return;
  }
  if (command == QLatin1StringView("crc")) {
    options.command = CliCommand::Crc;
    if (arity(1, 1, "crc HEX"))
      hexArgument(words[1]);
    return;
  }
  if (command == QLatin1StringView("poll")) {
    options.command = CliCommand::Poll;
    // The result is not needed, since nothing after it indexes the words; the failure is kept in
    // the reader.
    arity(0, 0, "[LINE] [OPTIONS] poll");
    return;
  }
  if (command == QLatin1StringView("scan")) {
    options.command = CliCommand::Scan;
    arity(0, 0,
          "[LINE] [OPTIONS] scan [--bauds LIST] [--parities LIST] [--stations FROM-TO] "
          "[--register REG] [--margin MS]");
    return;
  }
  if (command == QLatin1StringView("devices")) {
    options.command = CliCommand::Devices;
    // With no SECONDS the field keeps its initial value, which tells the command that no limit was
    // given.
    if (!arity(0, 1, "--listen [ADDR:]PORT [OPTIONS] devices [SECONDS]") || words.size() < 2)
      return;
    // The bound is 2,147,483 seconds, the most that still fits 32 bits once turned into
    // milliseconds.
    const auto seconds = readWhole(words[1], 1, std::numeric_limits<int32_t>::max() / 1000);
    if (!seconds)
      return reader.fail("SECONDS is a whole number from 1, not \"" + utf8(words[1]) + "\"");
    options.devicesSeconds = static_cast<int32_t>(*seconds);
    return;
  }
  if (command == QLatin1StringView("read")) {
    options.command = CliCommand::Read;
    if (!arity(2, 3, "[LINE] [OPTIONS] read STATION REGISTER [TYPE]"))
      return;
    readTarget(reader, words, options);
    // TYPE is word 3 here but word 4 for write, where VALUE stands before it.
    readType(reader, words, 3, options);
    return;
  }
  if (command == QLatin1StringView("write")) {
    options.command = CliCommand::Write;
    if (!arity(3, 4, "[LINE] [OPTIONS] write STATION REGISTER VALUE [TYPE]"))
      return;
    readTarget(reader, words, options);
    // Kept as text; whether the type can hold it is found out when buildRequest builds the frame.
    options.value = utf8(words[3]);
    readType(reader, words, 4, options);
    return;
  }
  if (command == QLatin1StringView("convert")) {
    options.command = CliCommand::Convert;
    // Has to be known before the words are counted: with --from-hex TYPE stands alone, without it
    // VALUE must follow.
    options.fromHex = reader.isSet("from-hex");
    if (!arity(options.fromHex ? 1 : 2, options.fromHex ? 1 : 2,
               "convert TYPE VALUE, or convert TYPE --from-hex HEX"))
      return;
    readType(reader, words, 1, options);
    if (options.fromHex)
      hexArgument(reader.value("from-hex"));
    else
      options.value = utf8(words[2]);
    return;
  }
  // options.command keeps its initial value here. The steps after this still run, but this failure
  // came first and is the one reported.
  reader.fail("unknown command \"" + utf8(command) +
              "\": send, read, write, poll, scan, devices, crc or convert (see --help)");
}

// scan's own options; the settings lists default to the line's one setting.
void readScanOptions(Reader &reader, CliOptions &options) {
  // Must run after readLine, because a list that was not given is filled from the line's baud rate
  // and parity there.
  ScanChoice &scan = options.scan;
  // An option not given has an empty value, which splits into no words, so the loop is passed
  // over. Empty parts and blanks are forgiven: "9600,, 19200" gives two rates.
  for (const QString &word : reader.value("bauds").split(u',', Qt::SkipEmptyParts)) {
    const auto baud = readWhole(word.trimmed(), 1, 100'000'000);
    if (!baud)
      return reader.fail("--bauds takes baud rates separated by commas, not \"" +
                         utf8(reader.value("bauds")) + "\"");
    scan.bauds.push_back(static_cast<int32_t>(*baud));
  }
  for (const QString &word : reader.value("parities").split(u',', Qt::SkipEmptyParts)) {
    const auto parity = parityFromName(word.trimmed());
    if (!parity)
      return reader.fail("--parities takes none, odd, even, mark or space separated by commas, "
                         "not \"" +
                         utf8(reader.value("parities")) + "\"");
    scan.parities.push_back(*parity);
  }
  // Tells a list given without content, such as "--bauds ,", from one not given at all. The first
  // is an error; only the second may take the line's setting.
  const bool noBauds = reader.isSet("bauds") && scan.bauds.empty();
  if (noBauds || (reader.isSet("parities") && scan.parities.empty()))
    return reader.fail(std::string(noBauds ? "--bauds" : "--parities") +
                       " takes a list separated by commas");
  if (scan.bauds.empty())
    scan.bauds.push_back(options.line.serial.baudRate);
  if (scan.parities.empty())
    scan.parities.push_back(options.line.serial.parity);
  if (reader.isSet("stations")) {
    // Exactly two parts are wanted, so "5" and "1-2-3" are refused; a single station is written
    // "5-5".
    const QStringList range = reader.value("stations").split(u'-');
    const auto first = range.size() == 2 ? readWhole(range[0], 1, 255) : std::nullopt;
    const auto last = range.size() == 2 ? readWhole(range[1], 1, 255) : std::nullopt;
    // The range holds both ends. Equal ends pass, but a range that runs backwards does not.
    if (!first || !last || *first > *last)
      return reader.fail("--stations takes FROM-TO, 1 to 255, as 1-247, not \"" +
                         utf8(reader.value("stations")) + "\"");
    scan.firstStation = static_cast<int>(*first);
    scan.lastStation = static_cast<int>(*last);
  }
  if (reader.isSet("register")) {
    if (!isRegisterText(reader.value("register")))
      return reader.fail("--register takes the area digit 0, 1, 3 or 4 and the register number "
                         "from 1, as \"40001\", not \"" +
                         utf8(reader.value("register")) + "\"");
    scan.registerText = utf8(reader.value("register"));
    // A trial whose frame is thrown away: an empty result shows now, before the line is opened,
    // that the register cannot be read. Station 1 and type 0 merely fill the places.
    if (BuildReadRequest("1", scan.registerText, dataTypeOfArea(scan.registerText).value_or(""),
                         "0")
            .empty())
      return reader.fail("register " + scan.registerText + " makes no read request");
  }
  scan.marginMs = static_cast<int32_t>(reader.whole("margin", 0, 60'000, scan.marginMs));
}

// Options that mean nothing to the command are refused rather than passed over in silence.
void checkOptionsFitCommand(Reader &reader, const CliOptions &options) {
  // Runs after the readers because it compares their results with each other. Checks that test a
  // field see defaults as well, whereas those that ask isSet see only what was typed.
  const bool opensLine =
      options.command != CliCommand::Crc && options.command != CliCommand::Convert;
  if (!opensLine && (options.lineGiven || options.line.reconnect))
    return reader.fail("crc and convert open no line");
  if (options.noCrc && options.command != CliCommand::Send)
    return reader.fail("--no-crc applies to send only");
  if (options.noCrc && options.framing != Framing::Rtu)
    return reader.fail("--no-crc applies to --framing rtu only");
  // opensLine is needed here: crc and convert have the serial kind by default, and without it "crc
  // --framing tcp" would be refused for a line it never opens.
  if (options.framing == Framing::ModbusTcp && opensLine &&
      options.line.kind == LineChoice::Kind::Serial)
    return reader.fail("--framing tcp needs a TCP line: --connect or --listen");
  if (options.ignoreTransaction && options.framing != Framing::ModbusTcp)
    return reader.fail("--ignore-transaction applies to --framing tcp only");
  // Asks whether the option was typed, because a count of 1 is also the default and the number
  // could not tell the two apart.
  if (reader.isSet("count") && options.command != CliCommand::Read)
    return reader.fail("--count applies to read only");
  if (reader.isSet("from-hex") && options.command != CliCommand::Convert)
    return reader.fail("--from-hex applies to convert only");
  // readScanOptions is not called for other commands, so without this loop these options would go
  // unread and unmentioned.
  for (const char *scanOnly : {"bauds", "parities", "stations", "register", "margin"})
    if (reader.isSet(scanOnly) && options.command != CliCommand::Scan)
      return reader.fail("--" + std::string(scanOnly) + " applies to scan only");
  if (options.command == CliCommand::Devices) {
    if (options.line.kind != LineChoice::Kind::Listen)
      return reader.fail("devices lists the devices that dial in: it needs --listen");
    // It exchanges nothing, and a device that goes is one of its rows, not a lost line.
    for (const char *notDevices :
         {"device", "accept-timeout", "timeout", "repeat", "interval", "reconnect"})
      if (reader.isSet(notDevices))
        return reader.fail("--" + std::string(notDevices) + " does not apply to devices");
  }
  // A scan waits by the answer's transfer time and the margin, and makes one pass.
  for (const char *notScan : {"timeout", "repeat", "interval"})
    if (reader.isSet(notScan) && options.command == CliCommand::Scan)
      return reader.fail("--" + std::string(notScan) + " does not apply to scan (see --margin)");
}

// Builds the request of read and write once, for the run to send. A register and type that make
// no request, or a value the type cannot hold, are usage errors: nothing is put on the line.
void buildRequest(Reader &reader, CliOptions &options) {
  // Called only when no failure is recorded, since it relies on a checked station, register and
  // type. For any other command the request stays as it was.
  if (options.command != CliCommand::Read && options.command != CliCommand::Write)
    return;
  const std::string station = std::to_string(options.station);
  if (options.command == CliCommand::Read) {
    // The most one request may ask for: 125 registers or 2000 bits.
    const bool bits = options.dataType == "1";
    // Bits and one-register types count one unit for each value, the rest two: 62 floats ask for
    // 124 registers and pass, 63 ask for 126 and are refused.
    const int64_t units =
        int64_t{options.count} * (bits || isSingleRegisterType(options.valueType) ? 1 : 2);
    if (units > (bits ? 2000 : 125))
      return reader.fail("--count " + std::to_string(options.count) + " asks for " +
                         std::to_string(units) + (bits ? " bits" : " registers") +
                         "; one request reads at most 125 registers or 2000 bits");
    // All the values go into a single request, which is why the limit above applies to the whole
    // count.
    options.request = BuildBlockReadRequest(station, options.registerText, options.dataType,
                                            ValueTypeIndex(options.valueType), options.count);
    if (options.request.empty())
      reader.fail("register " + options.registerText + " makes no read request");
    return;
  }
  // The builder takes the value in code page 936, while the options hold it in UTF-8.
  options.request =
      BuildWriteRequest(station, options.registerText, options.dataType,
                        ValueTypeIndex(options.valueType), Utf8ToCp936(options.value));
  // The builder reports a value that does not fit by returning this text in place of a frame. It
  // has to be recognised before the result counts as a request, because it is not empty.
  if (options.request == Cp936<"写入值错误">())
    return reader.fail("写入值错误: " + options.value + " does not fit " +
                       std::string(ValueTypeName(options.valueType)));
  // Data type "1" holds both coils and discrete inputs, and the area digit tells them apart: for a
  // coil the value is blamed, for anything else the register.
  if (options.request.empty())
    reader.fail(options.dataType == "1" && options.registerText.front() == '0'
                    ? "a coil takes the value 0 or 1, not \"" + options.value + "\""
                    : "register " + options.registerText + " cannot be written");
}

} // namespace

// The reverse of parityFromName; a value not in the table gives an empty view.
std::string_view ParityName(SerialParity parity) {
  for (const auto &[text, each] : kParityNames)
    if (each == parity)
      return text;
  return {};
}

std::string_view ValueTypeName(ValueType type) {
  // The enum value is used directly as the index, so a type added to ValueType needs its name at
  // the same place in the table.
  return kValueTypeNames[static_cast<size_t>(type)];
}

// The number as decimal text, the form in which the request builders take the type: float-abcd is
// "6".
std::string ValueTypeIndex(ValueType type) { return std::to_string(static_cast<int>(type)); }

// Accepts one digit as the index, so "6" means float-abcd, or the full name in upper or lower
// case.
std::optional<ValueType> ValueTypeFromText(std::string_view text) {
  if (text.size() == 1 && text[0] >= '0' && text[0] <= '7')
    return static_cast<ValueType>(text[0] - '0');
  for (size_t i = 0; i < kValueTypeNames.size(); ++i) {
    const std::string_view name = kValueTypeNames[i];
    // The four-iterator form of std::equal also compares lengths, so "int" does not match "int16".
    // Only the typed side is lowered, so the table must stay in lower case. The cast is needed
    // because std::tolower is undefined for negative characters, which UTF-8 bytes above 127 can
    // be.
    if (std::equal(name.begin(), name.end(), text.begin(), text.end(),
                   [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }))
      return static_cast<ValueType>(i);
  }
  return std::nullopt;
}

// Neither prints nor exits; the caller acts on the outcome. After a usage error the options may be
// partly filled and are not meant for use.
ParsedArguments ParseArguments(const QStringList &arguments) {
  QCommandLineParser parser;
  // Makes "-baud 9600" mean "--baud 9600"; by default Qt would read it as the separate letters b,
  // a, u and d.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  for (const Option &option : kOptions) {
    QStringList names{QString::fromLatin1(option.name)};
    if (std::string_view(option.name) == "help")
      names << QStringLiteral("h");
    parser.addOption(QCommandLineOption(names, QString::fromLatin1(option.description),
                                        QString::fromLatin1(option.valueName)));
  }

  ParsedArguments parsed;
  // Fails for an unknown option or a missing value. This comes before the help check, so a
  // misspelt option is reported even when --help is also given.
  if (!parser.parse(optionsFirst(arguments))) {
    parsed.outcome = ParsedArguments::Outcome::UsageError;
    parsed.error = utf8(parser.errorText());
    return parsed;
  }
  // Help and version are answered before any command is read, so neither needs one, and help wins
  // when both are given.
  if (parser.isSet(QStringLiteral("help"))) {
    parsed.outcome = ParsedArguments::Outcome::Help;
    return parsed;
  }
  if (parser.isSet(QStringLiteral("version"))) {
    parsed.outcome = ParsedArguments::Outcome::Version;
    return parsed;
  }

  Reader reader(parser);
  // The order decides which mistake is named, since the first failure stays: a wrong command is
  // reported ahead of a wrong option. readLine must also come before readScanOptions and the
  // cross-checks, which use what it stores.
  readCommand(reader, parser.positionalArguments(), parsed.options);
  readLine(reader, parsed.options);
  readExchangeOptions(reader, parsed.options);
  if (parsed.options.command == CliCommand::Scan)
    readScanOptions(reader, parsed.options);
  checkOptionsFitCommand(reader, parsed.options);
  // With a failure recorded the register text may be empty or unchecked, and buildRequest looks at
  // its first character.
  if (!reader.failure())
    buildRequest(reader, parsed.options);
  if (reader.failure()) {
    parsed.outcome = ParsedArguments::Outcome::UsageError;
    parsed.error = reader.failure()->reason;
  }
  return parsed;
}

std::string HelpText() {
  std::string text = kSynopsis;
  text += "Options:\n";
  for (const Option &option : kOptions) {
    // Built anew from the table on each call, so an option added there shows up without further
    // work.
    std::string left = std::string("  --") + option.name;
    if (*option.valueName)
      left += std::string(" ") + option.valueName;
    // Replaces the whole left part, as help alone has a short form worth showing.
    if (std::string_view(option.name) == "help")
      left = "  -h, --help";
    // Pads to 27 columns but always leaves at least one space: "  --accept-timeout SECONDS" has 26
    // characters and just fits, and a longer entry would push its own description to the right.
    left.resize(std::max<size_t>(left.size() + 1, 27), ' ');
    text += left + option.description + "\n";
  }
  return text + kExamples;
}

} // namespace telvaro
