// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSerialPort>

#include <string>
#include <vector>

namespace telvaro {

// Why a serial port did not open, as far as the operator can act on it.
enum class SerialOpenFailure {
  NoDevice,         // the port number names no device at all
  Missing,          // the device path names nothing
  PermissionDenied, // the node exists but this user may not open it
  Busy,             // another program holds the port
  SettingRefused,   // the device or its driver refused a setting
  Other,
};

struct SerialOpenProblem {
  SerialOpenFailure failure = SerialOpenFailure::Other;
  int portNumber = 0;
  std::string devicePath;
  // The system's own words for the failure (UTF-8); may be empty.
  std::string systemReason;
  // The group that owns the device node (for PermissionDenied).
  std::string owningGroup;
  // The serial devices that do exist (for NoDevice and Missing).
  std::vector<std::string> existingDevices;
};

// What the port's error and the device node tell: a port that reports a permission error on a
// node this user may read and write is held by another program (its lock file or its exclusive
// open refused us).
SerialOpenFailure ClassifySerialOpenFailure(QSerialPort::SerialPortError error, bool nodeExists,
                                            bool nodeAccessible);

// The one log line about a port that did not open (code page 936): the device, the system's
// reason and what to do about it.
std::string SerialOpenErrorText(const SerialOpenProblem &problem);

// The serial devices of the system, then the stable /dev/serial/by-id names of USB adapters.
std::vector<std::string> ExistingSerialDevices();

// Looks at the device node after `error` to describe a failed open of `devicePath`.
SerialOpenProblem InspectSerialOpenFailure(int portNumber, const std::string &devicePath,
                                           QSerialPort::SerialPortError error,
                                           const QString &errorString);

} // namespace telvaro
