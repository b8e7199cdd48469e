// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scripts/trend_history.h"
#include "scripts/trend_reduction.h"

#include <string>
#include <vector>

namespace telvaro {

// The samples of the chosen series within `range` as a CSV file for a spreadsheet: a byte order
// mark, then "time,script,value" rows in time order (UTF-8, "." in numbers whatever the locale).
// A gap's value is the text that says why, as the poll results write it.
std::string TrendCsv(const TrendHistory &history, const std::vector<size_t> &shownSeries,
                     TimeRange range);

// A value as the shortest text that reads back as the same number, with "." as the separator.
std::string NumberText(double value);

} // namespace telvaro
