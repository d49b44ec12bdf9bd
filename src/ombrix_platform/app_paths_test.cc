#include "ombrix_platform/app_paths.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace ombrix_platform::app_paths {
namespace {

EnvLookup env_of(std::map<std::string, std::string> variables) {
  return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
    auto found = variables.find(std::string(name));
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
}

TEST(AppDataDir, FollowsTheXdgDataHomeAndFallsBackToTheHomeFolder) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string data_dir;  // empty: no folder
    std::string keychain_dir;
  };
  const Case cases[] = {
      {{{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/u"}},
       "/x/data/com.tavrel.ombrixai",
       "/x/data/com.tavrel.ombrixai-keychain"},
      {{{"HOME", "/home/u"}}, "/home/u/.local/share/com.tavrel.ombrixai",
       "/home/u/.local/share/com.tavrel.ombrixai-keychain"},
      // An empty or relative data home is ignored, as the base-directory rules say.
      {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.local/share/com.tavrel.ombrixai",
       "/home/u/.local/share/com.tavrel.ombrixai-keychain"},
      {{{"XDG_DATA_HOME", "data"}, {"HOME", "/home/u"}}, "/home/u/.local/share/com.tavrel.ombrixai",
       "/home/u/.local/share/com.tavrel.ombrixai-keychain"},
      {{{"XDG_DATA_HOME", "/x/data"}}, "/x/data/com.tavrel.ombrixai", "/x/data/com.tavrel.ombrixai-keychain"},
      {{}, "", ""},
      {{{"HOME", "relative/home"}}, "", ""},
      {{{"HOME", ""}, {"XDG_DATA_HOME", "rel"}}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data_dir.empty() ? "no folder" : c.data_dir);
    auto data = app_data_dir(env_of(c.env));
    auto keychain = keychain_dir(env_of(c.env));
    if (c.data_dir.empty()) {
      EXPECT_FALSE(data.has_value());
      EXPECT_FALSE(keychain.has_value());
      continue;
    }
    ASSERT_TRUE(data.has_value()) << data.error();
    EXPECT_EQ(*data, c.data_dir);
    EXPECT_EQ(*keychain, c.keychain_dir);
    EXPECT_EQ(XdgPathResolver(env_of(c.env)).app_data_dir(), data);
  }
}

}  // namespace
}  // namespace ombrix_platform::app_paths
