#include "ombrix_memory/event_log/content_hash.h"

#include <gtest/gtest.h>

namespace ombrix_memory::event_log {
namespace {

TEST(ContentHash, IsXxh64SeedZeroAsSixteenPaddedLowerHexDigits) {
  EXPECT_EQ(content_hash(""), "ef46db3751d8e999");
  EXPECT_EQ(content_hash("abc"), "44bc2cf5ad770999");
  EXPECT_EQ(content_hash("event 188"), "007fb62489dbd444") << "leading zeros kept";
  EXPECT_NE(content_hash(std::string_view("a\0b", 3)), content_hash("a")) << "every byte counts, NUL included";
}

}  // namespace
}  // namespace ombrix_memory::event_log
