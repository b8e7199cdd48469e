// SPDX-License-Identifier: GPL-3.0-or-later
// A serial port that does not open says why, on real device nodes: a missing path, a pty held by
// another line, a pty this user may not open; and a stable by-id style name (a link) opens.
#include "frame/codepage.h"
#include "lines/serial_line.h"
#include "lines/tests/test_log.h"
#include "tests/support/peers.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <glob.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace telvaro {
namespace {

class SerialOpenFailureTest : public testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(pair.ready()) << "socat did not make the pty pair"; }

  std::string openError(const std::string &device) {
    SerialLine line(log.log, [] { return std::string("100"); }, {{1, device}});
    EXPECT_FALSE(line.open(SerialSettings{}));
    return Cp936ToUtf8(line.lastError());
  }

  PtyPair pair;
  TestLog log;
};

// The serial devices the message should name, worked out from the system without the program's
// code: the device nodes by family (USB adapters, then ACM, then on-board ports, each by number),
// an on-board port only when the kernel knows its UART type (the others are empty slots), then
// the stable names under /dev/serial/by-id in name order.
std::string devicesOnThisSystem() {
  std::vector<std::string> devices;
  for (const char *family : {"ttyUSB", "ttyACM", "ttyS"}) {
    std::vector<std::pair<long, std::string>> numbered;
    glob_t found{};
    if (::glob((std::string("/dev/") + family + "[0-9]*").c_str(), 0, nullptr, &found) == 0) {
      for (size_t i = 0; i < found.gl_pathc; ++i) {
        const std::string path = found.gl_pathv[i];
        const std::string name = path.substr(5);
        if (std::string_view(family) == "ttyS") {
          std::ifstream type("/sys/class/tty/" + name + "/type");
          int uart = 0;
          if (!(type >> uart) || uart == 0)
            continue;
        }
        numbered.emplace_back(std::stol(name.substr(std::strlen(family))), path);
      }
    }
    ::globfree(&found);
    std::sort(numbered.begin(), numbered.end());
    for (const auto &[number, path] : numbered)
      devices.push_back(path);
  }
  std::vector<std::string> stable;
  std::error_code error;
  for (const auto &entry : std::filesystem::directory_iterator("/dev/serial/by-id", error))
    stable.push_back(entry.path().string());
  std::sort(stable.begin(), stable.end());
  devices.insert(devices.end(), stable.begin(), stable.end());

  std::string text;
  for (const std::string &device : devices)
    text += (text.empty() ? "" : ", ") + device;
  return text;
}

TEST_F(SerialOpenFailureTest, AMissingDeviceIsNamedWithTheDevicesThatExist) {
  const std::string text = openError("/dev/telvaro-no-such-port");
  const std::string existing = devicesOnThisSystem();
  EXPECT_EQ(text, "打开串口失败：/dev/telvaro-no-such-port 不存在（No such file or directory）。"
                  "现有串口设备：" +
                      (existing.empty() ? std::string("无") : existing));
  EXPECT_TRUE(log.lines().empty()) << "the line logs nothing itself";
}

TEST_F(SerialOpenFailureTest, AStableLinkNameOpensAndAHeldPortIsBusy) {
  // As /dev/serial/by-id/... does, a link names the device whatever its tty number is today.
  const QString link = pair.programEnd() + "-by-id-usb-Telvaro_Demo-if00-port0";
  ASSERT_TRUE(QFile::link(pair.programEnd(), link));
  SerialLine holder(log.log, [] { return std::string("100"); }, {{5, link.toStdString()}});
  SerialSettings settings;
  settings.portNumber = 5;
  ASSERT_TRUE(holder.open(settings)) << Cp936ToUtf8(holder.lastError());

  const std::string text = openError(link.toStdString());
  EXPECT_TRUE(text.starts_with("打开串口失败：" + link.toStdString() + " 正被其他程序占用（"))
      << text;
  QFile::remove(link);
}

TEST_F(SerialOpenFailureTest, APortThisUserMayNotOpenNamesTheGroupThatOwnsIt) {
  const std::string device = QFile::symLinkTarget(pair.programEnd()).toStdString();
  struct stat node {};
  ASSERT_EQ(::stat(device.c_str(), &node), 0);
  const group *owner = ::getgrgid(node.st_gid);
  ASSERT_NE(owner, nullptr);
  const std::string groupName = owner->gr_name;

  // Root opens every node, so the check runs as nobody in a child process; for anyone else the
  // node is made inaccessible to all.
  const bool asRoot = ::geteuid() == 0;
  if (!asRoot) {
    ASSERT_EQ(::chmod(device.c_str(), 0), 0);
  }
  int channel[2];
  ASSERT_EQ(::pipe(channel), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(channel[0]);
    if (asRoot && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(2);
    const std::string text = openError(device);
    const ssize_t written = ::write(channel[1], text.data(), text.size());
    ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 3);
  }
  ::close(channel[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(n));
  ::close(channel[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  EXPECT_EQ(text, "打开串口失败：" + device + " 无权访问（Permission denied）。该设备属于用户组 " +
                      groupName + "，当前用户须加入该组（sudo usermod -aG " + groupName +
                      " $USER）并重新登录");
}

} // namespace
} // namespace telvaro
