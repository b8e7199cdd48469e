// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lines/tcp_server_line.h"
#include "scripts/script_poller.h"

#include <QCoreApplication>

namespace telvaro {

// The poller's window on the command line: one line, polling never re-armed (the command line
// starts each pass itself). The rows come from the poller's result hook, which carries the
// device as well, so there is no list to show results in.
class HeadlessPollWindow : public PollWindow {
public:
  // `server` is the line itself when the run listens, so that scripts reach their own devices.
  HeadlessPollWindow(Line &line, TcpServerLine *server) : line_(line), server_(server) {}

  Line *lineForPolling() override { return &line_; }
  TcpServerLine *serverLine() override { return server_; }
  bool isPollingTicked() const override { return false; }
  void showResult(const std::filesystem::path &, const std::string &, const std::string &,
                  const std::string &) override {}
  void setScriptControlsEnabled(bool) override {}
  void serveEvents() override { QCoreApplication::processEvents(); }

private:
  Line &line_;
  TcpServerLine *server_;
};

} // namespace telvaro
