#include "ombrix_core/memory_health.h"

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include "ombrix_memory/error.h"

namespace ombrix_core::memory_health {
namespace {

static_assert(FaultClass<ombrix_memory::MemoryError>);
static_assert(FaultClass<ombrix_memory::sqlite::SqliteError>);
static_assert(!FaultClass<int>);

// What the health reporter does with any fault-classed error.
template <FaultClass E>
std::string_view class_of(const E& error) {
  return fault_class(error);
}

TEST(FaultClass, BareAndWrappedAccessLayerErrorsGetTheSameClass) {
  auto busy = ombrix_memory::sqlite::SqliteError::failure(SQLITE_BUSY_SNAPSHOT, "snapshot");
  EXPECT_EQ(class_of(busy), "busy");
  EXPECT_EQ(class_of(ombrix_memory::MemoryError(busy)), "busy");
}

}  // namespace
}  // namespace ombrix_core::memory_health
