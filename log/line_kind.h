// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace telvaro {

// The transport line; the number is also the row of the line status list.
enum class LineKind {
  Serial = 0,
  TcpServer = 1,
  TcpClient = 2,
};

inline constexpr int kLineCount = 3;

} // namespace telvaro
