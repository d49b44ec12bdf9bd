#include "ombrix_core/llm/relay/config.h"

#include <gtest/gtest.h>

namespace ombrix_core::llm::relay {
namespace {

TEST(RelayConfig, DestinationAndHeaders) {
  EXPECT_EQ(RelayConfig(RelayModelClass::Brief, "https://relay.example").destination(), "relay.example");
  EXPECT_EQ(RelayConfig(RelayModelClass::Brief, "relay.example").destination(), "relay.example");
  EXPECT_EQ(RelayConfig(RelayModelClass::Brief, "https://http://h").destination(), "h");
  EXPECT_TRUE(RelayConfig(RelayModelClass::Classify).base_url().starts_with("https://"));

  const auto headers = RelayConfig(RelayModelClass::Classify).headers(Secret("tok"));
  EXPECT_EQ(headers, (std::vector<std::pair<std::string, std::string>>{{"authorization", "Bearer tok"},
                                                                      {"content-type", "application/json"}}));
  EXPECT_EQ(wire_text(RelayModelClass::DailyActivitySummary), "daily_activity_summary");
  EXPECT_EQ(wire_text(RelayModelClass::AboutProfile), "about_profile");
}

}  // namespace
}  // namespace ombrix_core::llm::relay
