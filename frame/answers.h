// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace telvaro {

// How a MODBUS message (station, function, data) travels: RTU appends a CRC-16; Modbus TCP puts
// the MBAP header in front (transaction id, protocol id 0, length) and no check; ASCII writes ":",
// the bytes as upper-case hex digits, the LRC and CR LF.
enum class Framing { Rtu = 0, ModbusTcp = 1, Ascii = 2 };

// The settings file's names of the framings: "RTU", "TCP" and "ASCII".
std::string_view FramingKey(Framing framing);
std::optional<Framing> FramingFromKey(std::string_view key);

// ---- Requests. A command is the text the operator types or a script builds: station, function
// and data as hex digits, without any check.

// The check the window shows beside a command: the CRC (four digits, low byte first) in RTU, the
// LRC (two digits) in ASCII, nothing in Modbus TCP.
std::string CheckText(Framing framing, std::string_view command);

// The frame a command makes on the wire, as hex text of its bytes (FrameBytes gives the bytes).
// In RTU it is the command as it stands with its CRC appended, so odd texts go out exactly as
// before; the other framings take the command's bytes and wrap them. `transaction` is the Modbus
// TCP transaction id.
std::string RequestFrame(Framing framing, std::string_view command, uint16_t transaction);

// What the log and the command line show of a frame given as hex text of its wire bytes: ASCII
// frames as their characters (the closing CR LF left out, any other unprintable byte as <XX>), the
// others as the hex text itself.
std::string ShownFrame(Framing framing, std::string_view frame);

// ---- The answer rule: how far the bytes received since a request answer it.

enum class AnswerProgress {
  // A strict beginning of an answer: only the exchange's timeout ends the wait.
  Incomplete,
  // A whole answer with a right check and header at the start of the bytes.
  Complete,
  // Bytes that cannot be an answer (garbage, a wrong check, another station, an RTU answer with
  // bytes past its end); the line ends them as it always did (silence on the serial line, each
  // arrival on TCP).
  NotAnswer,
  // A whole Modbus TCP frame at the start of the bytes that belongs to another request (its
  // transaction id is not the request's): it is cut off and the wait goes on.
  Foreign,
};

struct AnswerCut {
  AnswerProgress progress = AnswerProgress::Incomplete;
  // Complete and Foreign: how many bytes at the start the frame takes.
  size_t length = 0;
  // Incomplete: the whole answer's length when the bytes seen already fix it, else 0.
  size_t expected = 0;
};

struct AnswerRuleOptions {
  // Gateways that do not echo the transaction id: any whole frame for the request's station and
  // function is its answer.
  bool ignoreTransaction = false;
};

// `request` and `received` are wire bytes. The length of an answer follows from its function:
// reads (01 to 04) carry a byte count, which an eight-byte read request also fixes (2 per register,
// 1 per 8 bits); writes (05, 06, 0F, 10) echo six bytes; an exception is three. Modbus TCP cuts by
// the length field (2 to 254, protocol id 0); ASCII frames end at CR LF.
AnswerCut ClassifyAnswer(Framing framing, std::span<const uint8_t> request,
                         std::span<const uint8_t> received, AnswerRuleOptions options = {});

// The message (station, function, data) of one whole frame whose framing holds: the right CRC or
// LRC, a well-formed MBAP header whose length matches, ":" and CR LF around hex digits. Nothing
// otherwise. `transaction` is the MBAP header's transaction id.
struct FrameContent {
  std::vector<uint8_t> message;
  uint16_t transaction = 0;
};
std::optional<FrameContent> UnwrapFrame(Framing framing, std::span<const uint8_t> frame);

// ---- What an answer means, for people and for scripts.

// The standard name of an exception code (code page 936); empty for a code without one.
const std::string &ExceptionName(uint8_t code);

// Notes for the log below an answer that is not a plain good one (code page 936), one finding per
// line; empty for a good answer. Both frames are hex texts of wire bytes; `request` may be empty
// when it is not known.
std::string ExplainAnswer(Framing framing, std::string_view request, std::string_view answer);

// The value in the answer to a script's read request, or the message of the first check it fails:
// the frame ("报文效验错误"), the station, then the length for the data and value type. `answer`
// is the hex text of the wire bytes; `station` the decimal station number.
std::string CheckReadAnswer(Framing framing, std::string_view station, std::string_view dataType,
                            std::string_view valueType, std::string_view answer);
// The values of a read of `count` consecutive values of the type (BuildBlockReadRequest), or the
// message of the first check the answer fails, in the same order.
struct BlockValues {
  std::string failure;
  std::vector<std::string> values;
};
BlockValues CheckBlockReadAnswer(Framing framing, std::string_view station,
                                 std::string_view dataType, std::string_view valueType, int count,
                                 std::string_view answer);
// The same checks for the answer to a write request (functions 05, 06, 0F and 10), which echoes
// six bytes: empty when it passes.
std::string CheckWriteAnswer(Framing framing, std::string_view station, std::string_view answer);
// Whether a value text is one of the check messages rather than a value.
bool IsCheckMessage(std::string_view value);
// The first of them, "报文效验错误": also what a script that makes no request shows.
const std::string &FrameCheckMessage();

} // namespace telvaro
