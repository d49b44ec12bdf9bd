#include "ombrix_core/memory_startup/compression.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

namespace ombrix_core::memory_startup {
namespace {

TEST(CompressionFromEnvTest, OnlyOneOrOnSwitchItOnAndABadBudgetIsTheDefault) {
  struct Case {
    const char* flag;  // null: unset
    const char* budget;
    std::optional<uint64_t> expected_budget;  // none: the handle's own settings stand
  };
  for (const Case& c : std::vector<Case>{{nullptr, "500", std::nullopt},
                                         {"true", "500", std::nullopt},
                                         {"0", "500", std::nullopt},
                                         {"1", nullptr, 2000},
                                         {"ON", "+1500", 1500},
                                         {"oN", "500", 500},
                                         {"on", "abc", 2000},
                                         {"on", "-5", 2000},
                                         {"on", "+", 2000},
                                         {"on", "12 ", 2000},
                                         {"on", "99999999999999999999999", 2000},
                                         {"on", "\xff", 2000}}) {
    SCOPED_TRACE(c.flag == nullptr ? "unset" : c.flag);
    if (c.flag != nullptr) {
      setenv("OMBRIX_COMPRESSION", c.flag, 1);
    } else {
      unsetenv("OMBRIX_COMPRESSION");
    }
    if (c.budget != nullptr) {
      setenv("OMBRIX_COMPRESSION_BUDGET", c.budget, 1);
    } else {
      unsetenv("OMBRIX_COMPRESSION_BUDGET");
    }
    const std::optional<CompressionSettings> settings = compression_from_env();
    ASSERT_EQ(settings.has_value(), c.expected_budget.has_value());
    if (settings) {
      EXPECT_TRUE(settings->enabled);
      EXPECT_EQ(settings->budget, *c.expected_budget);
      EXPECT_EQ(settings->fractions, (std::array<double, 4>{0.2, 0.2, 0.35, 0.25}));
    }
  }
  unsetenv("OMBRIX_COMPRESSION");
  unsetenv("OMBRIX_COMPRESSION_BUDGET");
}

}  // namespace
}  // namespace ombrix_core::memory_startup
