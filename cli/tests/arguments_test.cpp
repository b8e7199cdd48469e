// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/arguments.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace telvaro {
namespace {

// Checks how command lines turn into options, without opening a line or running a command. Each
// ParseArguments test hands its words to this helper, which puts the program name first, as
// QCoreApplication::arguments() does in the real program, and returns the parse result. The tests
// look at the outcome first and only then at the options or the error text, since options count
// for a Run and the reason for a UsageError. Larger groups of cases are tables walked by one loop.
// The last test calls the value type lookup directly.
ParsedArguments parse(std::initializer_list<const char *> words) {
  QStringList arguments{QStringLiteral("telvaro-cli")};
  for (const char *word : words)
    arguments << QString::fromUtf8(word);
  return ParseArguments(arguments);
}

TEST(ParseArguments, WithoutALineTheSerialLineOfTheWindowsStartStateIsUsed) {
  // The words name no option at all, so every expectation down to logFile pins a default. A
  // changed default shows up here first.
  const ParsedArguments parsed = parse({"read", "1", "40001"});
  ASSERT_EQ(parsed.outcome, ParsedArguments::Outcome::Run) << parsed.error;
  const CliOptions &o = parsed.options;
  // Tells a line that was asked for from the default one: the kind is Serial either way, and the
  // TCP cases below expect true.
  EXPECT_FALSE(o.lineGiven);
  EXPECT_EQ(o.line.kind, LineChoice::Kind::Serial);
  EXPECT_EQ(o.line.serialPort, "Com1");
  EXPECT_EQ(o.line.serial.baudRate, 9600);
  EXPECT_EQ(o.line.serial.parity, SerialParity::None);
  EXPECT_EQ(o.line.serial.dataBits, 8);
  EXPECT_EQ(o.line.serial.stopBits, SerialStopBits::One);
  EXPECT_EQ(o.timeoutMs, 1000);
  EXPECT_EQ(o.repeat, 1);
  EXPECT_EQ(o.intervalMs, 1000);
  EXPECT_EQ(o.format, OutputFormat::Text);
  EXPECT_FALSE(o.logFile);
  EXPECT_EQ(o.command, CliCommand::Read);
  EXPECT_EQ(o.station, 1);
  // The register stays text, because its leading digit belongs to the address: 00001 and 40001 are
  // both used in these tests, and a number would lose the zeros.
  EXPECT_EQ(o.registerText, "40001");
  EXPECT_EQ(o.valueType, ValueType::UInt16);
}

TEST(ParseArguments, SerialSettingsAreTakenAsGiven) {
  // MARK in capitals checks that parity names are matched without regard to case. The value type
  // at the end is optional; the test above leaves it out and gets UInt16.
  const ParsedArguments parsed =
      parse({"--serial", "/dev/ttyUSB0", "--baud", "19200", "--parity", "MARK", "--data-bits", "7",
             "--stop-bits", "2", "read", "17", "30011", "float-cdab"});
  ASSERT_EQ(parsed.outcome, ParsedArguments::Outcome::Run) << parsed.error;
  const LineChoice &line = parsed.options.line;
  EXPECT_EQ(line.serialPort, "/dev/ttyUSB0");
  EXPECT_EQ(line.serial.baudRate, 19200);
  EXPECT_EQ(line.serial.parity, SerialParity::Mark);
  EXPECT_EQ(line.serial.dataBits, 7);
  EXPECT_EQ(line.serial.stopBits, SerialStopBits::Two);
  EXPECT_EQ(parsed.options.station, 17);
  EXPECT_EQ(parsed.options.valueType, ValueType::FloatCdab);

  // The four parities other than mark, which the case above covers. Only the first entry spells
  // out std::pair; it fixes the element type, and the other braces convert to it.
  for (const auto &[name, parity] : {std::pair{"none", SerialParity::None},
                                     {"odd", SerialParity::Odd},
                                     {"even", SerialParity::Even},
                                     {"space", SerialParity::Space}}) {
    // No --serial is given: serial settings may stand alone and then apply to the default serial
    // line.
    const ParsedArguments withParity = parse({"--parity", name, "poll"});
    ASSERT_EQ(withParity.outcome, ParsedArguments::Outcome::Run) << name;
    EXPECT_EQ(withParity.options.line.serial.parity, parity) << name;
  }
  // 1.5 stop bits are asked for together with 5 data bits, the lowest count used here; the table
  // of bad values refuses 3 stop bits and 9 data bits.
  const ParsedArguments oneAndHalf = parse({"--stop-bits", "1.5", "--data-bits", "5", "poll"});
  EXPECT_EQ(oneAndHalf.options.line.serial.stopBits, SerialStopBits::OneAndHalf);
}

TEST(ParseArguments, TcpLinesTakeTheirEndpoints) {
  const struct {
    // The word arrays behind these lists live as long as the table, because it is initialized
    // directly from braces. A list copied out of it must not outlive it.
    std::initializer_list<const char *> words;
    LineChoice::Kind kind;
    const char *host;
    uint16_t port;
    // In seconds. The rows without --accept-timeout expect 60, also for --connect, where giving
    // the option is an error.
    int32_t acceptTimeout;
    // The default lets rows leave the last value out; only the row with --reconnect sets it.
    bool reconnect = false;
  } cases[] = {
      {{"--connect", "192.168.1.90:502", "poll"},
       LineChoice::Kind::Connect,
       "192.168.1.90",
       502,
       60},
      {{"--connect", "meter.local:1502", "poll"},
       LineChoice::Kind::Connect,
       "meter.local",
       1502,
       60},
      {{"--listen", "5020", "poll"}, LineChoice::Kind::Listen, "", 5020, 60},
      {{"--listen", "127.0.0.1:0", "--accept-timeout", "5", "poll"},
       LineChoice::Kind::Listen,
       "127.0.0.1",
       0,
       5},
      {{"--listen=[::1]:9000", "poll"}, LineChoice::Kind::Listen, "::1", 9000, 60},
      {{"--connect", "[::1]:502", "--reconnect", "poll"},
       LineChoice::Kind::Connect,
       "::1",
       502,
       60,
       true},
  };
  for (const auto &c : cases) {
    const ParsedArguments parsed = parse(c.words);
    // A fatal failure leaves the whole test, so the rows after a refused one are not tried.
    ASSERT_EQ(parsed.outcome, ParsedArguments::Outcome::Run) << parsed.error;
    EXPECT_TRUE(parsed.options.lineGiven);
    EXPECT_EQ(parsed.options.line.kind, c.kind) << c.host;
    // An address in brackets loses them: [::1]:9000 gives host ::1 and port 9000, the colon after
    // the bracket being the one that splits. A bare port such as 5020 leaves the host empty.
    EXPECT_EQ(parsed.options.line.host, c.host);
    EXPECT_EQ(parsed.options.line.port, c.port) << c.host;
    EXPECT_EQ(parsed.options.line.acceptTimeoutSeconds, c.acceptTimeout) << c.host;
    EXPECT_EQ(parsed.options.line.reconnect, c.reconnect) << c.host;
  }
}

TEST(ParseArguments, ListenTakesTheOptionsOfTheDevicesThatDialIn) {
  const struct {
    std::initializer_list<const char *> words;
    // 256 is expected wherever --max-connections is left out; 1 is the smallest value tried that
    // passes, and 0 is refused further down.
    int maxConnections;
    Registration registration;
    std::vector<uint8_t> heartbeat;
    int heartbeatTimeout;
    std::optional<std::string> device;
  } cases[] = {
      {{"--listen", "5020", "poll"}, 256, Registration::First, {}, 0, std::nullopt},
      {{"--listen", "5020", "--max-connections", "1", "--registration", "none", "poll"},
       1,
       Registration::None,
       {},
       0,
       std::nullopt},
      {{"read", "1", "40001", "--listen", "5020", "--registration", "PREFIX", "--heartbeat", "fe",
        "--heartbeat-timeout", "90", "--device", "DTU0003"},
       256,
       Registration::Prefix,
       {0xFE},
       90,
       "DTU0003"},
      {{"--listen", "5020", "--heartbeat", "70696E67", "--device", "8601000003E9", "send", "01"},
       256,
       Registration::First,
       {'p', 'i', 'n', 'g'},
       0,
       "8601000003E9"},
  };
  for (const auto &c : cases) {
    const ParsedArguments parsed = parse(c.words);
    ASSERT_EQ(parsed.outcome, ParsedArguments::Outcome::Run) << parsed.error;
    const LineChoice &line = parsed.options.line;
    EXPECT_EQ(line.dialIn.maxConnections, c.maxConnections);
    EXPECT_EQ(line.dialIn.registration, c.registration);
    // The heartbeat is given as hex digit pairs and kept as bytes: 70696E67 becomes 70 69 6E 67,
    // the letters of ping. Lower case fe works as well, and no option means an empty vector.
    EXPECT_EQ(line.dialIn.heartbeat, c.heartbeat);
    EXPECT_EQ(line.dialIn.heartbeatTimeoutSeconds, c.heartbeatTimeout);
    // An option left out is nullopt, not an empty string; an empty --device is a usage error of
    // its own.
    EXPECT_EQ(line.device, c.device);
  }
}

TEST(ParseArguments, DevicesListsForSecondsOrUntilInterrupted) {
  // The same variable takes both results; the second parse replaces the first whole, so the 3
  // seconds cannot carry over.
  ParsedArguments parsed = parse({"--listen", "127.0.0.1:0", "devices", "3"});
  ASSERT_EQ(parsed.outcome, ParsedArguments::Outcome::Run) << parsed.error;
  EXPECT_EQ(parsed.options.command, CliCommand::Devices);
  EXPECT_EQ(parsed.options.devicesSeconds, 3);
  parsed = parse({"devices", "--listen", "9000", "--format", "csv", "--heartbeat", "FE"});
  ASSERT_EQ(parsed.outcome, ParsedArguments::Outcome::Run) << parsed.error;
  // No number of seconds means no end, which is why the field is optional. 0 cannot stand for it,
  // as it is refused as a bad SECONDS value.
  EXPECT_EQ(parsed.options.devicesSeconds, std::nullopt);
}

TEST(ParseArguments, OptionsMayFollowTheCommandAndNegativeNumbersStayArguments) {
  // The value -5 begins like an option but has to reach the command as its argument. The line also
  // mixes the --timeout=250 form with separate values, and all options come after the command.
  const ParsedArguments write =
      parse({"write", "1", "40001", "-5", "int16", "--connect", "127.0.0.1:502", "--timeout=250",
             "--repeat", "0", "--interval", "0", "--format", "jsonl", "--log", "-"});
  ASSERT_EQ(write.outcome, ParsedArguments::Outcome::Run) << write.error;
  EXPECT_EQ(write.options.value, "-5");
  EXPECT_EQ(write.options.valueType, ValueType::Int16);
  EXPECT_EQ(write.options.line.kind, LineChoice::Kind::Connect);
  EXPECT_EQ(write.options.timeoutMs, 250);
  // 0 is a valid count here, unlike -1, which the table of bad values refuses.
  EXPECT_EQ(write.options.repeat, 0);
  EXPECT_EQ(write.options.intervalMs, 0);
  EXPECT_EQ(write.options.format, OutputFormat::Jsonl);
  // A lone dash is taken as the value of --log and kept as written, not read as an option.
  EXPECT_EQ(write.options.logFile, "-");

  // The harder case of a negative number: a point, not a digit, follows the dash.
  const ParsedArguments convert = parse({"convert", "float-abcd", "-.5"});
  ASSERT_EQ(convert.outcome, ParsedArguments::Outcome::Run) << convert.error;
  EXPECT_EQ(convert.options.value, "-.5");
  EXPECT_FALSE(convert.options.fromHex);

  // The type may be given by its index, here 7 for FloatCdab. Hex digits are stored in upper case,
  // so cccd4144 comes back as CCCD4144.
  const ParsedArguments fromHex = parse({"convert", "7", "--from-hex", "cccd4144"});
  ASSERT_EQ(fromHex.outcome, ParsedArguments::Outcome::Run) << fromHex.error;
  EXPECT_TRUE(fromHex.options.fromHex);
  EXPECT_EQ(fromHex.options.hex, "CCCD4144");
  EXPECT_EQ(fromHex.options.valueType, ValueType::FloatCdab);

  const ParsedArguments send = parse({"--connect", "h:1", "--no-crc", "send", "01030000000a"});
  ASSERT_EQ(send.outcome, ParsedArguments::Outcome::Run) << send.error;
  EXPECT_EQ(send.options.hex, "01030000000A");
  EXPECT_TRUE(send.options.noCrc);
}

// The words beside the help and version options would fail alone: read lacks its station and
// register, and frobnicate is no command. Neither error may hide the text that was asked for.
TEST(ParseArguments, HelpAndVersionWinOverEverythingElse) {
  EXPECT_EQ(parse({"--help"}).outcome, ParsedArguments::Outcome::Help);
  EXPECT_EQ(parse({"-h", "read"}).outcome, ParsedArguments::Outcome::Help);
  EXPECT_EQ(parse({"--version", "frobnicate"}).outcome, ParsedArguments::Outcome::Version);
}

TEST(ParseArguments, BadValuesAreUsageErrorsWithAReason) {
  // Each row breaks one rule. Limits are hit just past their edge: 126 single registers exceed
  // 125, and so do 63 floats, as each fills two registers and 63 x 2 = 126. Of bits 2001 is one
  // too many, and port 70000 is above the 16-bit maximum of 65535. A heartbeat of F is half a
  // byte.
  const struct {
    std::initializer_list<const char *> words;
    const char *reason; // a part of the one-line reason
  } cases[] = {
      {{"--parity", "weird", "poll"}, "--parity"},
      {{"--stop-bits", "3", "poll"}, "--stop-bits"},
      {{"--data-bits", "9", "poll"}, "--data-bits"},
      {{"--baud", "0", "poll"}, "--baud"},
      {{"--baud", "fast", "poll"}, "--baud"},
      {{"--repeat", "-1", "poll"}, "--repeat"},
      {{"--timeout", "1.5", "poll"}, "--timeout"},
      {{"--interval", "", "poll"}, "--interval"},
      {{"--listen", "5020", "--baud", "9600", "poll"}, "--serial only"},
      {{"--connect", "h:1", "--accept-timeout", "5", "poll"}, "--listen only"},
      {{"--connect", "h:0", "poll"}, "--connect"},
      {{"--connect", "h:70000", "poll"}, "--connect"},
      {{"--connect", ":502", "poll"}, "--connect"},
      {{"--listen", "h:x", "poll"}, "--listen"},
      {{"--log", "", "poll"}, "--log"},
      {{"--reconnect", "crc", "010300000001"}, "open no line"},
      {{"--from-hex", "01", "read", "1", "40001"}, "--from-hex"},
      {{"convert", "int16"}, "usage"},
      {{"convert", "int16", "5", "--from-hex", "01"}, "usage"},
      {{"convert", "int16", "--from-hex", "0x01"}, "HEX"},
      {{"read", "1", "4001"}, "REGISTER"},
      {{"read", "1", "4000a"}, "REGISTER"},
      {{"read", "one", "40001"}, "STATION"},
      {{"read", "1", "40000"}, "no read request"},
      {{"write", "1", "10001", "1"}, "cannot be written"},
      {{"write", "1", "40001", "2147483647", "int32-abcd"}, "写入值错误"},
      {{"poll", "extra"}, "usage"},
      {{"--serial", "", "poll"}, "--serial"},
      {{"--framing", "modbus", "poll"}, "--framing"},
      {{"--framing", "tcp", "poll"}, "TCP line"},
      {{"--framing", "tcp", "--serial", "Com2", "poll"}, "TCP line"},
      {{"--connect", "h:1", "--framing", "ascii", "--no-crc", "send", "01"}, "--no-crc"},
      {{"--connect", "h:1", "--ignore-transaction", "send", "01"}, "--ignore-transaction"},
      {{"--connect", "h:1", "--count", "2", "send", "01"}, "--count"},
      {{"--connect", "h:1", "--count", "0", "read", "1", "40001"}, "--count"},
      {{"--connect", "h:1", "--count", "126", "read", "1", "40001"}, "125 registers"},
      {{"--connect", "h:1", "--count", "63", "read", "1", "40001", "float-abcd"}, "125 registers"},
      {{"--connect", "h:1", "--count", "2001", "read", "1", "00001"}, "2000 bits"},
      {{"--connect", "h:1", "scan", "--bauds", "9600"}, "--serial only"},
      {{"scan", "--bauds", "9600,fast"}, "--bauds"},
      {{"scan", "--bauds", ","}, "--bauds"},
      {{"scan", "--parities", ""}, "--parities"},
      {{"scan", "--parities", "none,weird"}, "--parities"},
      {{"scan", "--stations", "5-2"}, "--stations"},
      {{"scan", "--stations", "0-10"}, "--stations"},
      {{"scan", "--stations", "7"}, "--stations"},
      {{"scan", "--register", "50001"}, "--register"},
      {{"scan", "--register", "40000"}, "no read request"},
      {{"scan", "--margin", "-5"}, "--margin"},
      {{"scan", "--timeout", "100"}, "does not apply to scan"},
      {{"scan", "--repeat", "2"}, "does not apply to scan"},
      {{"read", "1", "40001", "--margin", "5"}, "scan only"},
      {{"scan", "extra"}, "usage"},
      {{"--connect", "h:1", "--device", "DTU1", "poll"}, "--listen only"},
      {{"--heartbeat", "FE", "poll"}, "--listen only"},
      {{"--connect", "h:1", "--registration", "none", "poll"}, "--listen only"},
      {{"--listen", "1", "--max-connections", "0", "poll"}, "--max-connections"},
      {{"--listen", "1", "--registration", "always", "poll"}, "--registration"},
      {{"--listen", "1", "--heartbeat", "F", "poll"}, "--heartbeat"},
      {{"--listen", "1", "--heartbeat", "ping", "poll"}, "--heartbeat"},
      {{"--listen", "1", "--heartbeat-timeout", "-1", "poll"}, "--heartbeat-timeout"},
      {{"--listen", "1", "--device", "", "poll"}, "--device"},
      {{"--listen", "1", "--registration", "none", "--device", "A", "poll"}, "registration"},
      {{"devices"}, "needs --listen"},
      {{"--connect", "h:1", "devices"}, "needs --listen"},
      {{"--listen", "1", "devices", "0"}, "SECONDS"},
      {{"--listen", "1", "devices", "3", "4"}, "usage"},
      {{"--listen", "1", "--device", "A", "devices"}, "does not apply to devices"},
      {{"--listen", "1", "--repeat", "2", "devices"}, "does not apply to devices"},
  };
  // Only EXPECT checks are used, so one failing row does not keep the others from being tried.
  for (const auto &c : cases) {
    const ParsedArguments parsed = parse(c.words);
    EXPECT_EQ(parsed.outcome, ParsedArguments::Outcome::UsageError) << c.reason;
    // Looks for a part of the message, so the wording around it may change. Most parts name the
    // option or argument at fault, which shows that the intended rule refused the line and not
    // another one.
    EXPECT_NE(parsed.error.find(c.reason), std::string::npos) << parsed.error;
    // The program prints the reason after its own name as a single line, so the text must hold no
    // line break.
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << parsed.error;
  }
}

TEST(ParseArguments, FramingsTakeTheirOwnDefaults) {
  // The address has no port, and 502 is filled in because the framing is Modbus TCP. 125 registers
  // is the highest count that passes; the table above refuses 126.
  const ParsedArguments tcp =
      parse({"--connect", "127.0.0.1", "--framing", "tcp", "read", "1", "40001", "--count", "125"});
  ASSERT_EQ(tcp.outcome, ParsedArguments::Outcome::Run) << tcp.error;
  EXPECT_EQ(tcp.options.framing, Framing::ModbusTcp);
  EXPECT_EQ(tcp.options.line.port, 502);
  EXPECT_EQ(tcp.options.count, 125);
  // The same default has to work for a bracketed IPv6 address, whose own colons must not be taken
  // for the one before a port. The framing name is in capitals this time.
  const ParsedArguments v6 = parse({"--connect", "[::1]", "--framing", "TCP", "send", "01"});
  ASSERT_EQ(v6.outcome, ParsedArguments::Outcome::Run) << v6.error;
  EXPECT_EQ(v6.options.line.host, "::1");
  EXPECT_EQ(v6.options.line.port, 502);
  // Without Modbus TCP a port stays required, and the serial line takes ASCII.
  EXPECT_EQ(parse({"--connect", "127.0.0.1", "send", "01"}).outcome,
            ParsedArguments::Outcome::UsageError);
  // For bits the highest count that passes is 2000, reached here with register 00001; 2001 is
  // refused above.
  const ParsedArguments ascii =
      parse({"--framing", "ascii", "read", "1", "00001", "--count", "2000"});
  ASSERT_EQ(ascii.outcome, ParsedArguments::Outcome::Run) << ascii.error;
  EXPECT_EQ(ascii.options.framing, Framing::Ascii);
  // crc opens no line and refuses --reconnect for that reason, but the framing is still accepted
  // with it.
  EXPECT_EQ(parse({"crc", "--framing", "ascii", "010300000001"}).outcome,
            ParsedArguments::Outcome::Run);
}

TEST(ParseArguments, ScanTakesItsListsAndDefaultsToTheLinesSetting) {
  // Without --bauds and --parities each list holds one entry, the setting of the line itself:
  // 19200 and even. The remaining expectations pin the defaults of a scan.
  ParsedArguments parsed =
      parse({"--serial", "Com2", "--baud", "19200", "--parity", "even", "scan"});
  ASSERT_EQ(parsed.outcome, ParsedArguments::Outcome::Run) << parsed.error;
  EXPECT_EQ(parsed.options.command, CliCommand::Scan);
  EXPECT_EQ(parsed.options.scan.bauds, std::vector<int32_t>{19200});
  EXPECT_EQ(parsed.options.scan.parities, std::vector<SerialParity>{SerialParity::Even});
  EXPECT_EQ(parsed.options.scan.firstStation, 1);
  EXPECT_EQ(parsed.options.scan.lastStation, 247);
  EXPECT_EQ(parsed.options.scan.registerText, "40001");
  EXPECT_EQ(parsed.options.scan.marginMs, 50);

  // The blank after the comma is dropped and None matches in mixed case, so the lists hold 9600
  // and 115200, none and odd, in the order given. The range 3-200 gives the first and last
  // station.
  parsed = parse({"scan", "--bauds", "9600, 115200", "--parities", "None,odd", "--stations",
                  "3-200", "--register", "00011", "--margin", "600"});
  ASSERT_EQ(parsed.outcome, ParsedArguments::Outcome::Run) << parsed.error;
  EXPECT_EQ(parsed.options.scan.bauds, (std::vector<int32_t>{9600, 115200}));
  EXPECT_EQ(parsed.options.scan.parities,
            (std::vector<SerialParity>{SerialParity::None, SerialParity::Odd}));
  EXPECT_EQ(parsed.options.scan.firstStation, 3);
  EXPECT_EQ(parsed.options.scan.lastStation, 200);
  EXPECT_EQ(parsed.options.scan.registerText, "00011");
  EXPECT_EQ(parsed.options.scan.marginMs, 600);
}

TEST(ValueTypeFromText, NamesAndIndexesGiveTheSameTypes) {
  // Runs through the indexes 0 to 7 and expects the number and the name to lead back to the same
  // type. The loop follows the enum's own values, so a reordering could pass it; the convert test
  // above, which expects 7 to be FloatCdab, ties one index to a fixed type.
  for (int index = 0; index < 8; ++index) {
    const auto type = static_cast<ValueType>(index);
    EXPECT_EQ(ValueTypeFromText(std::to_string(index)), type);
    EXPECT_EQ(ValueTypeFromText(ValueTypeName(type)), type);
  }
  // Names match without regard to case.
  EXPECT_EQ(ValueTypeFromText("Float-ABCD"), ValueType::FloatAbcd);
  // Near misses that must give no type: the numbers on both sides of the range, 8 and -1, names
  // without a byte order, and a name with a trailing blank, which is not trimmed.
  for (const char *text : {"", "8", "-1", "float", "uint16 ", "uint32"})
    EXPECT_EQ(ValueTypeFromText(text), std::nullopt) << text;
}

} // namespace
} // namespace telvaro
