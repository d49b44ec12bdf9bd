#include "ombrix_base/try.h"

#include <gtest/gtest.h>

#include <expected>
#include <memory>
#include <string>

namespace ombrix_base {
namespace {

struct Narrow {
  std::string text;
};
// A wider error that a narrower one converts to, as the memory's errors do.
struct Wide {
  Wide(Narrow narrow) : text("wide: " + narrow.text) {}  // NOLINT: implicit on purpose
  std::string text;
};

std::expected<std::unique_ptr<int>, Narrow> make(bool ok) {
  if (!ok) return std::unexpected(Narrow{"no value"});
  return std::make_unique<int>(7);
}

std::expected<void, Narrow> check(bool ok) {
  if (!ok) return std::unexpected(Narrow{"check failed"});
  return {};
}

std::expected<int, Wide> twice(bool make_ok, bool check_ok, int& steps) {
  std::unique_ptr<int> value = OMBRIX_TRY(make(make_ok));  // a move-only value is moved out
  ++steps;
  OMBRIX_TRY(check(check_ok));
  ++steps;
  return *value * 2;
}

TEST(Try, YieldsValuesAndReturnsTheFirstErrorConverted) {
  struct Case {
    bool make_ok;
    bool check_ok;
    int steps;
    std::expected<int, std::string> answer;
  };
  const Case cases[] = {
      {true, true, 2, 14},
      {false, true, 0, std::unexpected("wide: no value")},
      {true, false, 1, std::unexpected("wide: check failed")},
  };
  for (const Case& c : cases) {
    int steps = 0;
    auto result = twice(c.make_ok, c.check_ok, steps);
    EXPECT_EQ(steps, c.steps);
    if (c.answer) {
      ASSERT_TRUE(result);
      EXPECT_EQ(*result, *c.answer);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().text, c.answer.error());
    }
  }
}

}  // namespace
}  // namespace ombrix_base
