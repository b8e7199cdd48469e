#pragma once

#include <QAbstractSocket>

#include <cstdint>
#include <span>

namespace telvaro {

// Hands every byte to the system, waiting (up to a second per step) only when its send buffer is
// full. False when the socket is not connected or a write fails.
bool WriteAll(QAbstractSocket &socket, std::span<const uint8_t> bytes);

} // namespace telvaro
