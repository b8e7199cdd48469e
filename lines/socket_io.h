#pragma once

#include <QAbstractSocket>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace telvaro {

struct AnswerSlot;

// Hands every byte to the system, waiting (up to a second per step) only when its send buffer is
// full. False when the socket is not connected or a write fails.
bool WriteAll(QAbstractSocket &socket, std::span<const uint8_t> bytes);

// Adds one TCP arrival to the bytes received since the request. When they now form a whole answer
// to it, or bytes that can be no answer, they move into `answer` as hex text and the result is
// true: the slot is complete. A strict beginning of an answer keeps waiting for more.
bool TakeArrival(std::span<const uint8_t> arrival, std::span<const uint8_t> request,
                 std::vector<uint8_t> &pending, std::string &answer);
std::span<const uint8_t> BytesOf(const QByteArray &bytes);

// Ends the running exchange when the peer has gone: what the system still holds joins the bytes
// received since the request, and those are the answer, whole or not (none: no answer).
void TakeLastBytes(std::span<const uint8_t> rest, std::vector<uint8_t> &pending, AnswerSlot &slot);

// A peer that vanishes without closing (a modem that loses its link) would otherwise hold the
// connection for hours. Probes start after 10 s of silence and go every 5 s; after 3 unanswered
// ones the system drops the connection: a dead peer is gone within about 25 s. A live device
// answers the probes and keeps its connection however long it stays quiet.
struct KeepAlive {
  static constexpr int kIdleSeconds = 10;
  static constexpr int kIntervalSeconds = 5;
  static constexpr int kProbes = 3;
};
void EnableKeepAlive(int descriptor);

} // namespace telvaro
