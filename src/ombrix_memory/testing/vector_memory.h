#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/vectors.h"

namespace ombrix_memory::testing {

// A migrated memory whose tests add events together with their warm vectors.
class VectorMemoryTest : public MigratedMemoryTest {
 protected:
  int64_t add_event(int64_t ts, const std::vector<float>& vector) {
    auto id = insert_event(db_, ts);
    EXPECT_TRUE(id) << id.error().to_string();
    auto stored = insert_warm(db_, id.value_or(0), vector);
    EXPECT_TRUE(stored) << stored.error().to_string();
    return id.value_or(0);
  }
};

}  // namespace ombrix_memory::testing
