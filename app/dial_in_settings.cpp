// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dial_in_settings.h"

#include "app/settings.h"
#include "frame/frame_bytes.h"

#include <string>

namespace telvaro {

// Translates between the server section of setup.ini and DialInOptions. Reading works on text
// loaded beforehand, so all five values come from one state of the file, and each falls back
// separately when its text doesn't parse.
DialInOptions ReadDialInOptions(std::string_view contents) {
  DialInOptions options;
  options.maxConnections = PositiveSetting(contents, kServerMaxConnectionsEntry, 1);
  options.registration =
      RegistrationFromKey(SettingsFile::value(contents, kServerRegistrationEntry))
          .value_or(Registration::First);
  options.heartbeat = HexDigitsToBytes(SettingsFile::value(contents, kServerHeartbeatEntry))
                          .value_or(std::vector<uint8_t>{});
  // A stored 0 is not positive, so it yields the fallback, which is also 0: a timeout switched off
  // survives saving and reading.
  options.heartbeatTimeoutSeconds = PositiveSetting(contents, kServerHeartbeatTimeoutEntry, 0);
  options.logHeartbeats = SettingsFile::isOn(contents, kServerShowHeartbeatEntry);
  return options;
}

bool SaveDialInOptions(SettingsFile &file, const DialInOptions &options) {
  // Each save rereads and replaces the whole file. The chain stops at the first failure, leaving
  // the entries before it written.
  return file.saveText(kServerMaxConnectionsEntry, std::to_string(options.maxConnections)) &&
         file.saveText(kServerRegistrationEntry, RegistrationKey(options.registration)) &&
         file.saveText(kServerHeartbeatEntry, BytesToHexText(options.heartbeat)) &&
         file.saveText(kServerHeartbeatTimeoutEntry,
                       std::to_string(options.heartbeatTimeoutSeconds)) &&
         file.saveSwitch(kServerShowHeartbeatEntry, options.logHeartbeats);
}

} // namespace telvaro
