#pragma once

#include <QAbstractSocket>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace telvaro {

// Hands every byte to the system, waiting (up to a second per step) only when its send buffer is
// full. False when the socket is not connected or a write fails.
bool WriteAll(QAbstractSocket &socket, std::span<const uint8_t> bytes);

// Adds one TCP arrival to the bytes received since the request. When they now form a whole answer
// to it, or bytes that can be no answer, they move into `answer` as hex text and the result is
// true: the slot is complete. A strict beginning of an answer keeps waiting for more.
bool TakeArrival(const QByteArray &arrival, std::span<const uint8_t> request,
                 std::vector<uint8_t> &pending, std::string &answer);

} // namespace telvaro
