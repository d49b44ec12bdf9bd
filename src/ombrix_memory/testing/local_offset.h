#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "ombrix_memory/due.h"

// The local-time offset is installed once per process, so every test of a
// binary that needs local days shares one provider whose offset the test sets.
namespace ombrix_memory::testing {

inline std::atomic<int32_t> test_offset_secs{0};

inline int32_t test_offset_provider(int64_t) { return test_offset_secs.load(); }

// Sets the process's local offset for the life of the scope, back to UTC after.
class ScopedLocalOffset {
 public:
  explicit ScopedLocalOffset(int32_t secs) {
    static const bool ours = due::install_offset_provider(test_offset_provider);
    EXPECT_TRUE(ours) << "another local-offset provider was installed first in this process";
    test_offset_secs.store(secs);
  }
  ScopedLocalOffset(const ScopedLocalOffset&) = delete;
  ScopedLocalOffset& operator=(const ScopedLocalOffset&) = delete;
  ~ScopedLocalOffset() { test_offset_secs.store(0); }
};

}  // namespace ombrix_memory::testing
