// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>

namespace telvaro {

// What a descriptor leads to: a socket is written with send() so that a peer that has gone
// raises no SIGPIPE; a serial port or pty with write().
enum class DescriptorKind { Socket, Terminal };

// Hands every byte to the system through a non-blocking descriptor, waiting up to `timeoutMs`
// whenever it takes none. False when the descriptor refuses them or stays full that long.
bool WriteAllBytes(int descriptor, std::span<const uint8_t> bytes, int timeoutMs,
                   DescriptorKind kind);

} // namespace telvaro
