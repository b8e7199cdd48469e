// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace telvaro {

// The port number N of a serial port named "ComN" (any case, N from 1), as the window's port list
// and the keys of [SerialPorts] name them; none for any other text.
std::optional<int> ComPortNumber(std::string_view name);

// One remembered control value of the main window.
struct SettingEntry {
  std::string_view control; // object name of the control
  std::string_view section; // UTF-8; stored in code page 936
  std::string_view key;     // UTF-8; stored in code page 936
  bool isSwitch;            // a check box, stored as "真" / "假"; else the control's text
};

inline constexpr std::array<SettingEntry, 12> kSettingEntries = {{
    {"CheckBox_ShowData", "数据接收", "显示数据", true},
    {"CheckBox_ShowTime", "数据接收", "显示时间", true},
    {"CheckBox_ShowType", "数据接收", "显示类型", true},
    {"CheckBox_ShowLength", "数据接收", "显示长度", true},
    {"CheckBox_ShowSent", "数据接收", "显示发送", true},
    {"CheckBox_HexDisplay", "数据接收", "十六进制显示", true},
    {"EditBox_RemoteIp", "TCP客户端", "远程IP", false},
    {"EditBox_RemotePort", "TCP客户端", "远程端口", false},
    {"ComboBox_LocalIp", "TCP服务端", "本地IP", false},
    {"EditBox_ListenPort", "TCP服务端", "监听端口", false},
    {"EditBox_RepeatInterval", "收发模式", "轮询时间", false},
    {"EditBox_Timeout", "收发模式", "超时时间", false},
}};

// Settings of the traffic log without a control of their own in the window: the most lines the view
// keeps, the switch of the log file (an item of the view's context menu) and the days its files are
// kept. Read once at start.
inline constexpr SettingEntry kLogMaxLinesEntry = {"", "数据接收", "最多行数", false};
inline constexpr SettingEntry kLogToFileEntry = {"Action_LogToFile", "数据接收", "记录到文件",
                                                 true};
inline constexpr SettingEntry kLogKeepDaysEntry = {"", "数据接收", "日志保留天数", false};

// The framing of each line (serial, TCP server, TCP client): "RTU", "TCP" or "ASCII"; missing or
// anything else is RTU. Modbus TCP gateways that do not echo the transaction id are served with
// "忽略事务号" = "真" in the section of the TCP line.
inline constexpr std::array<SettingEntry, 3> kFramingEntries = {{
    {"ComboBox_SerialFraming", "串口", "协议", false},
    {"ComboBox_ServerFraming", "TCP服务端", "协议", false},
    {"ComboBox_ClientFraming", "TCP客户端", "协议", false},
}};
inline constexpr SettingEntry kServerIgnoreTransactionEntry = {"", "TCP服务端", "忽略事务号", true};
inline constexpr SettingEntry kClientIgnoreTransactionEntry = {"", "TCP客户端", "忽略事务号", true};

// The devices that dial in to the server line: how many connections it holds ("最多连接数",
// missing means 1), their registration ("注册包": "无", "首包", "前缀"), heartbeat bytes as hex
// digits ("心跳包"), the silence after which one is dropped ("心跳超时", seconds, 0 never) and
// whether heartbeats are logged ("显示心跳"). The device list edits them.
inline constexpr SettingEntry kServerMaxConnectionsEntry = {"", "TCP服务端", "最多连接数", false};
inline constexpr SettingEntry kServerRegistrationEntry = {"", "TCP服务端", "注册包", false};
inline constexpr SettingEntry kServerHeartbeatEntry = {"", "TCP服务端", "心跳包", false};
inline constexpr SettingEntry kServerHeartbeatTimeoutEntry = {"", "TCP服务端", "心跳超时", false};
inline constexpr SettingEntry kServerShowHeartbeatEntry = {"", "TCP服务端", "显示心跳", true};

// The data recorder's switch on the script page.
inline constexpr SettingEntry kRecordDataEntry = {"CheckBox_RecordData", "脚本", "记录数据", true};

// A setting that must be a positive whole number: blanks around the digits are allowed, a number
// too large for an int reads as the largest int, and anything else (missing, empty, zero, a sign,
// other characters) gives `fallback`.
int PositiveSetting(std::string_view contents, const SettingEntry &entry, int fallback);

// setup.ini in the run directory. Every read goes to the file and every change is written to it
// at once, whole, through a temporary file renamed over it.
class SettingsFile {
public:
  explicit SettingsFile(const std::filesystem::path &runDirectory);

  const std::filesystem::path &path() const { return path_; }

  // The file's bytes; empty when it is missing or cannot be read.
  std::string contents() const;
  // The stored value of an entry (code page 936); empty when the file, section or key is missing.
  // The second form reads it from contents read before.
  std::string value(const SettingEntry &entry) const;
  static std::string value(std::string_view contents, const SettingEntry &entry);
  // Whether a switch entry is on: its value is exactly "真".
  bool isOn(const SettingEntry &entry) const;
  static bool isOn(std::string_view contents, const SettingEntry &entry);

  // Writes a text entry, or a switch as "真" / "假". False when the file could not be written; it
  // is then left as it was.
  bool saveText(const SettingEntry &entry, std::string_view cp936Text);
  bool saveSwitch(const SettingEntry &entry, bool on);

  // The explicit serial devices of [SerialPorts]: port number N from key "ComN" to the device.
  std::map<int, std::string> serialPortOverrides() const;

private:
  std::filesystem::path path_;
};

// Reads every entry of the table, in order, and hands it to the control that shows it. The file
// is read once for all of them.
template <typename Controls> void loadSettings(const SettingsFile &file, Controls &controls) {
  const std::string contents = file.contents();
  for (const SettingEntry &entry : kSettingEntries) {
    if (entry.isSwitch)
      controls.setChecked(entry, SettingsFile::isOn(contents, entry));
    else
      controls.setText(entry, SettingsFile::value(contents, entry));
  }
}

} // namespace telvaro
