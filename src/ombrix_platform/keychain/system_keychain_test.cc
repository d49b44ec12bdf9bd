#include "ombrix_platform/keychain/system_keychain.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "ombrix_base/testing/temp_dir.h"

namespace ombrix_platform::keychain {
namespace {

TEST(OpenSystemKeychain, WithoutASecretServiceKeepsSecretsInTheFileBesideTheDataFolderAndSaysSo) {
  ombrix_base::testing::TempDir dir;
  // A bus address that leads nowhere: no Secret Service can answer.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir / "no-bus").string()).c_str(), 1);
  const auto env = [&](std::string_view name) -> std::optional<std::string> {
    if (name == "XDG_DATA_HOME") return (dir / "data").string();
    return std::nullopt;
  };

  ::testing::internal::CaptureStderr();
  auto keychain = open_system_keychain(env);
  const std::string log = ::testing::internal::GetCapturedStderr();
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_TRUE(keychain.has_value()) << keychain.error();

  const std::filesystem::path file = dir / "data" / "com.tavrel.ombrixai-keychain" / "secrets.json";
  EXPECT_NE(log.find("[keychain] no Secret Service answered"), std::string::npos) << log;
  EXPECT_NE(log.find("secrets are kept in " + file.string() + " (mode 0600)"), std::string::npos) << log;
  ASSERT_EQ((*keychain)->add("svc", "key", Secret("value")), kSuccess);
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_FALSE(std::filesystem::exists(dir / "data" / "com.tavrel.ombrixai"));
}

}  // namespace
}  // namespace ombrix_platform::keychain
