#include "ombrix_memory/compression_metrics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::compression_metrics {
namespace {

class CompressionMetricsInsert : public testing::MigratedMemoryTest {};

MetricRow row(std::string path) {
  return {.ts = 1'800'000'000'000,
          .query_hash = "9f86d081884c7d65",
          .path = std::move(path),
          .pre_tokens = 9000,
          .post_tokens = 2400,
          .compress_ms = 12,
          .assemble_ms = 40};
}

TEST_F(CompressionMetricsInsert, StoresTheRowAndAnswersItsId) {
  auto inserted = insert(db_, row("compressed"));

  ASSERT_TRUE(inserted) << inserted.error().to_string();
  EXPECT_EQ(*inserted, testing::scalar_int(db_, "SELECT id FROM compression_metrics"));
  EXPECT_EQ(testing::column_texts(db_,
                                  "SELECT printf('%d|%s|%s|%d|%d|%d|%d', ts, query_hash, path, pre_tokens, "
                                  "post_tokens, compress_ms, assemble_ms) FROM compression_metrics"),
            std::vector<std::string>{"1800000000000|9f86d081884c7d65|compressed|9000|2400|12|40"});
}

TEST_F(CompressionMetricsInsert, APathOtherThanRawOrCompressedIsRefused) {
  auto inserted = insert(db_, row("summarised"));

  ASSERT_FALSE(inserted);
  EXPECT_EQ(inserted.error().primary_code(), 19) << inserted.error().to_string();  // SQLITE_CONSTRAINT
  EXPECT_EQ(testing::scalar_int(db_, "SELECT count(*) FROM compression_metrics"), 0);
}

}  // namespace
}  // namespace ombrix_memory::compression_metrics
