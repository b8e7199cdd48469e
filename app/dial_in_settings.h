// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lines/dial_in.h"

#include <string_view>

namespace telvaro {

class SettingsFile;

// The server line's dial-in options as setup.ini holds them; what is missing or unreadable keeps
// its default.
DialInOptions ReadDialInOptions(std::string_view contents);
// Writes every dial-in entry; false when the file could not be written.
bool SaveDialInOptions(SettingsFile &file, const DialInOptions &options);

} // namespace telvaro
