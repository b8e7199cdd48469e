// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dial_in_settings.h"

#include "app/settings.h"
#include "frame/codepage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace telvaro {
namespace {

// Checks the dial-in options in both directions: reading from text built in memory under the
// server's section header, and saving to a real setup.ini in a temporary folder before reading it
// back.
std::string section(std::string_view lines) {
  return Utf8ToCp936("[TCP服务端]\r\n" + std::string(lines));
}

TEST(DialInSettings, MissingOrUnreadableValuesKeepTheirDefaults) {
  // The first text has the section without entries; the second has four values that must each be
  // rejected, such as -5 for its sign.
  for (const char *lines : {"", "最多连接数=\r\n注册包=其他\r\n心跳包=XYZ\r\n心跳超时=-5\r\n"}) {
    const DialInOptions options = ReadDialInOptions(section(lines));
    EXPECT_EQ(options.maxConnections, 1) << lines;
    EXPECT_EQ(options.registration, Registration::First) << lines;
    EXPECT_TRUE(options.heartbeat.empty()) << lines;
    EXPECT_EQ(options.heartbeatTimeoutSeconds, 0) << lines;
    EXPECT_FALSE(options.logHeartbeats) << lines;
  }
}

TEST(DialInSettings, SavedOptionsReadBackAsTheyWere) {
  // The process id keeps test processes running side by side out of each other's folder.
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("telvaro-dial-in-" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory);
  SettingsFile file(directory);
  DialInOptions options;
  // Every value differs from its default, so an entry lost in saving or reading shows up.
  options.maxConnections = 64;
  options.registration = Registration::Prefix;
  options.heartbeat = {0x70, 0x69, 0x6E, 0x67};
  options.heartbeatTimeoutSeconds = 90;
  options.logHeartbeats = true;
  ASSERT_TRUE(SaveDialInOptions(file, options));
  const DialInOptions read = ReadDialInOptions(file.contents());
  EXPECT_EQ(read.maxConnections, 64);
  EXPECT_EQ(read.registration, Registration::Prefix);
  EXPECT_EQ(read.heartbeat, options.heartbeat);
  EXPECT_EQ(read.heartbeatTimeoutSeconds, 90);
  EXPECT_TRUE(read.logHeartbeats);
  // The stored text is checked as well, since a writer and reader sharing the same mistake would
  // still pass the round trip.
  EXPECT_EQ(file.value(kServerHeartbeatEntry), "70696E67");
  EXPECT_EQ(file.value(kServerRegistrationEntry), Cp936<"前缀">());
  std::filesystem::remove_all(directory);
}

} // namespace
} // namespace telvaro
