// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/serial_open_error.h"

#include "frame/codepage.h"
#include "lines/serial_ports.h"

#include <algorithm>
#include <filesystem>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace telvaro {

namespace {

// Explains a failed open to the operator. InspectSerialOpenFailure examines the device node, lets
// ClassifySerialOpenFailure pick the cause, and fills in the details that cause needs;
// SerialOpenErrorText then words the result. The pieces are joined as UTF-8 and converted to code
// page 936 once, at the end, so the helpers here must return UTF-8 too.
std::string listOf(const std::vector<std::string> &devices) {
  if (devices.empty())
    return "无";
  std::string list;
  for (const std::string &device : devices)
    list += (list.empty() ? "" : ", ") + device;
  return list;
}

std::string inBrackets(const std::string &reason) {
  return reason.empty() ? "" : "（" + reason + "）";
}

// The entry's strings live in `buffer`, so the name is copied into the returned string before the
// buffer goes away. When the lookup fails or finds no group, the number itself is returned, such
// as "20".
std::string groupName(gid_t gid) {
  std::vector<char> buffer(4096);
  group entry{};
  group *found = nullptr;
  if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
    return found->gr_name;
  return std::to_string(gid);
}

} // namespace

std::vector<std::string> ExistingSerialDevices() {
  std::vector<std::string> devices = SystemSerialDevices();
  std::vector<std::string> stableNames;
  std::error_code error;
  // With the error_code overload a missing directory gives an empty loop instead of an exception.
  for (const auto &entry : std::filesystem::directory_iterator("/dev/serial/by-id", error))
    stableNames.push_back(entry.path().string());
  // Directory order is unspecified, so the names are sorted. The system devices stay in front in
  // their port number order.
  std::sort(stableNames.begin(), stableNames.end());
  devices.insert(devices.end(), stableNames.begin(), stableNames.end());
  return devices;
}

SerialOpenFailure ClassifySerialOpenFailure(QSerialPort::SerialPortError error, bool nodeExists,
                                            bool nodeAccessible) {
  // Existence is tested first because a missing node also counts as not accessible and would
  // otherwise be reported as a permission problem.
  if (!nodeExists || error == QSerialPort::DeviceNotFoundError)
    return SerialOpenFailure::Missing;
  if (!nodeAccessible)
    return SerialOpenFailure::PermissionDenied;
  // The node is accessible from here on, which is why a permission error now means Busy.
  switch (error) {
  case QSerialPort::PermissionError:
    return SerialOpenFailure::Busy;
  case QSerialPort::UnsupportedOperationError:
    return SerialOpenFailure::SettingRefused;
  default:
    return SerialOpenFailure::Other;
  }
}

std::string SerialOpenErrorText(const SerialOpenProblem &problem) {
  const std::string &path = problem.devicePath;
  std::string text = "打开串口失败：";
  switch (problem.failure) {
  case SerialOpenFailure::NoDevice:
    text += "Com" + std::to_string(problem.portNumber) + " 没有对应的串口设备。现有串口设备：" +
            listOf(problem.existingDevices) + "。可在 setup.ini 的 [SerialPorts] 中以 Com" +
            std::to_string(problem.portNumber) + "=设备路径 指定";
    break;
  case SerialOpenFailure::Missing:
    text += path + " 不存在" + inBrackets(problem.systemReason) + "。现有串口设备：" +
            listOf(problem.existingDevices);
    break;
  // This text relies on owningGroup being filled in, since the name goes into the command it
  // shows.
  case SerialOpenFailure::PermissionDenied:
    text += path + " 无权访问" + inBrackets(problem.systemReason) + "。该设备属于用户组 " +
            problem.owningGroup + "，当前用户须加入该组（sudo usermod -aG " + problem.owningGroup +
            " $USER）并重新登录";
    break;
  case SerialOpenFailure::Busy:
    text += path + " 正被其他程序占用" + inBrackets(problem.systemReason);
    break;
  case SerialOpenFailure::SettingRefused:
    text += path + " 不接受所选设置" + inBrackets(problem.systemReason);
    break;
  case SerialOpenFailure::Other:
    text += path + inBrackets(problem.systemReason);
    break;
  }
  return Utf8ToCp936(text);
}

SerialOpenProblem InspectSerialOpenFailure(int portNumber, const std::string &devicePath,
                                           QSerialPort::SerialPortError error,
                                           const QString &errorString) {
  struct stat node {};
  // stat follows symbolic links, so a link whose target is gone counts as missing.
  const bool exists = ::stat(devicePath.c_str(), &node) == 0;
  const bool accessible = exists && ::access(devicePath.c_str(), R_OK | W_OK) == 0;
  SerialOpenProblem problem;
  problem.failure = ClassifySerialOpenFailure(error, exists, accessible);
  problem.portNumber = portNumber;
  problem.devicePath = devicePath;
  problem.systemReason = errorString.toStdString();
  // PermissionDenied is returned only when the node exists, so stat has filled st_gid by then.
  if (problem.failure == SerialOpenFailure::PermissionDenied)
    problem.owningGroup = groupName(node.st_gid);
  if (problem.failure == SerialOpenFailure::Missing)
    problem.existingDevices = ExistingSerialDevices();
  return problem;
}

} // namespace telvaro
