// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/serial_open_error.h"

#include "frame/codepage.h"

#include <gtest/gtest.h>

namespace telvaro {
namespace {

using Failure = SerialOpenFailure;

// The port's error alone does not decide: PermissionError becomes Missing, PermissionDenied or
// Busy. Existence counts before access, so a node that is neither there nor accessible is Missing,
// not PermissionDenied.
TEST(SerialOpenErrorTest, ThePortsErrorAndTheNodeTellTheFailureApart) {
  const struct {
    QSerialPort::SerialPortError error;
    // The state of the node is passed in as plain values, so a vanished or forbidden device can be
    // tested without having one.
    bool exists;
    bool accessible;
    Failure expected;
  } cases[] = {
      {QSerialPort::DeviceNotFoundError, false, false, Failure::Missing},
      // A node without a device behind it (a ttyS with no UART).
      {QSerialPort::DeviceNotFoundError, true, true, Failure::Missing},
      // Gone between the open and the look at the node.
      {QSerialPort::PermissionError, false, false, Failure::Missing},
      {QSerialPort::PermissionError, true, false, Failure::PermissionDenied},
      // Allowed to open it, yet refused: another program holds its lock or its exclusive open.
      {QSerialPort::PermissionError, true, true, Failure::Busy},
      {QSerialPort::UnsupportedOperationError, true, true, Failure::SettingRefused},
      {QSerialPort::OpenError, true, true, Failure::Other},
      {QSerialPort::ResourceError, true, true, Failure::Other},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ClassifySerialOpenFailure(c.error, c.exists, c.accessible), c.expected)
        << c.error << " exists " << c.exists << " accessible " << c.accessible;
}

TEST(SerialOpenErrorTest, EachFailureSaysTheDeviceTheReasonAndWhatToDo) {
  // The list appears in the message in this order, joined by a comma and a blank.
  const std::vector<std::string> devices = {"/dev/ttyUSB0", "/dev/ttyS0",
                                            "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"};
  const struct {
    // In order: the failure, the port number, the device path, the reason, the user group and the
    // devices present. The number shows only for NoDevice, which has no path to name; there an
    // empty device list reads 无. An empty reason leaves out its brackets, as in the last case.
    SerialOpenProblem problem;
    const char *expected;
  } cases[] = {
      {{Failure::NoDevice, 3, "", "", "", devices},
       "打开串口失败：Com3 没有对应的串口设备。现有串口设备：/dev/ttyUSB0, /dev/ttyS0, "
       "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0。可在 setup.ini 的 [SerialPorts] 中以 "
       "Com3=设备路径 指定"},
      {{Failure::NoDevice, 254, "", "", "", {}},
       "打开串口失败：Com254 没有对应的串口设备。现有串口设备：无。可在 setup.ini 的 "
       "[SerialPorts] 中以 Com254=设备路径 指定"},
      {{Failure::Missing, 1, "/dev/ttyUSB1", "No such file or directory", "", {"/dev/ttyUSB0"}},
       "打开串口失败：/dev/ttyUSB1 不存在（No such file or "
       "directory）。现有串口设备：/dev/ttyUSB0"},
      {{Failure::PermissionDenied, 1, "/dev/ttyUSB0", "Permission denied", "dialout", {}},
       "打开串口失败：/dev/ttyUSB0 无权访问（Permission denied）。该设备属于用户组 dialout，"
       "当前用户须加入该组（sudo usermod -aG dialout $USER）并重新登录"},
      {{Failure::Busy, 2, "/dev/ttyACM0", "Permission error while locking the device", "", {}},
       "打开串口失败：/dev/ttyACM0 正被其他程序占用（Permission error while locking the device）"},
      {{Failure::SettingRefused, 1, "/dev/ttyS0", "1.5 个停止位只能配 5 个数据位", "", {}},
       "打开串口失败：/dev/ttyS0 不接受所选设置（1.5 个停止位只能配 5 个数据位）"},
      {{Failure::Other, 1, "/dev/ttyS0", "", "", {}}, "打开串口失败：/dev/ttyS0"},
  };
  for (const auto &c : cases) {
    const std::string text = SerialOpenErrorText(c.problem);
    // Compared in both directions: the decoded text is readable when a case fails, while the
    // second check fixes the exact bytes, so a message left in UTF-8 does not pass.
    EXPECT_EQ(Cp936ToUtf8(text), c.expected);
    EXPECT_EQ(text, Utf8ToCp936(c.expected)) << "a system text, in code page 936";
  }
}

} // namespace
} // namespace telvaro
