// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/serial_ports.h"

#include <gtest/gtest.h>

namespace telvaro {
namespace {

// Checks how a port number leads to a device path: one function filters and orders the listed
// devices, the other picks from a list, counting from 1, unless a path is given for that number.
// Numbers sort by value, so ttyUSB2 precedes ttyUSB10; ttyAMA0, ttyS and ttyUSBx1 are dropped.
TEST(OrderSerialDevices, UsbThenAcmThenOnboardEachByNumber) {
  const std::vector<std::string> listed = {"/dev/ttyS10",   "/dev/ttyS2",   "/dev/ttyACM0",
                                           "/dev/ttyUSB10", "/dev/ttyUSB2", "/dev/ttyAMA0",
                                           "/dev/ttyS",     "/dev/ttyUSBx1"};
  EXPECT_EQ(OrderSerialDevices(listed),
            (std::vector<std::string>{"/dev/ttyUSB2", "/dev/ttyUSB10", "/dev/ttyACM0", "/dev/ttyS2",
                                      "/dev/ttyS10"}));
}

TEST(SerialDevicePath, AGivenPathWinsOverTheSystemsList) {
  const std::vector<std::string> devices = {"/dev/ttyUSB0", "/dev/ttyS0"};
  // Port 2 has a listed device as well, while 254 lies far beyond the list.
  const std::map<int, std::string> overrides = {{2, "/tmp/pty-a"}, {254, "/dev/ttyS9"}};
  const struct {
    int port;
    const char *path;
  } cases[] = {
      {1, "/dev/ttyUSB0"}, {2, "/tmp/pty-a"}, {254, "/dev/ttyS9"}, {3, ""}, {0, ""}, {-1, ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(SerialDevicePath(c.port, overrides, devices), c.path) << c.port;
}

} // namespace
} // namespace telvaro
