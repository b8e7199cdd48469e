// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "log/tests/memory_log_view.h"
#include "log/traffic_log.h"

#include <string>
#include <vector>

namespace telvaro {

// The traffic log over a view in memory, with only the direction and data of each record, so
// tests can compare whole lines.
struct TestLog {
  MemoryLogView view;
  TrafficLog log{view, [] {
                   LogOptions options;
                   options.showTime = false;
                   options.showType = false;
                   options.showLength = false;
                   return options;
                 }};

  // The records written so far, UTF-8, one per element.
  std::vector<std::string> lines() const {
    std::vector<std::string> result;
    size_t start = 0;
    for (size_t end; (end = view.text.find("\r\n", start)) != std::string::npos; start = end + 2)
      result.push_back(view.text.substr(start, end - start));
    return result;
  }
};

inline const std::string kNoAnswerRecord = "<<<无应答";

} // namespace telvaro
