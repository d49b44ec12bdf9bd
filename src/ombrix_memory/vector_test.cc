#include "ombrix_memory/vector.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_memory {
namespace {

TEST(VectorExtension, RegistersOnceAndServesVec0OnEveryLaterConnection) {
  std::vector<std::jthread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([] { vector::register_extension(); });
  threads.clear();
  vector::register_extension();

  testing::TempDir dir;
  for (const char* name : {"a.db", "b.db"}) {
    sqlite::Connection connection = testing::open_encrypted(dir / name);
    ASSERT_TRUE(connection.execute_batch(
        "CREATE VIRTUAL TABLE v USING vec0(embedding float[2]);"
        "INSERT INTO v (rowid, embedding) VALUES (1, '[0, 0]'), (2, '[1, 1]');"));
    auto nearest = connection.query_row(
        "SELECT rowid FROM v WHERE embedding MATCH '[0.9, 0.9]' ORDER BY distance LIMIT 1",
        [](const sqlite::Statement& row) { return row.column_int64(0); });
    EXPECT_EQ(nearest.value_or(0), 2) << name;
  }
}

}  // namespace
}  // namespace ombrix_memory
