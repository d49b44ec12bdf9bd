// Reading candidate events back, on a real encrypted memory.
#include "ombrix_memory/search/events/hydrate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::search::events {
namespace {

using testing::run;

class Hydrate : public testing::MigratedMemoryTest {
 protected:
  // Events 1 to `count`, each with `bytes` bytes of content and no title.
  void add_events(int64_t count, int64_t bytes) {
    run(db_,
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
        "INSERT INTO event_log (id, ts, source, kind, content, content_hash, last_seen_at) "
        "SELECT i, 1000 + i, 'capture', 'text', printf('%.*c', ?2, 'x'), '0123456789abcdef', i FROM n",
        count, bytes);
  }

  Hydrated hydrated(const std::vector<int64_t>& ids) {
    auto read = hydrate(db_, ids);
    EXPECT_TRUE(read) << read.error().to_string();
    return read.value_or(Hydrated{});
  }

  static std::vector<int64_t> first(int64_t count) {
    std::vector<int64_t> ids(static_cast<size_t>(count));
    std::iota(ids.begin(), ids.end(), 1);
    return ids;
  }
};

TEST_F(Hydrate, ReadsTheRowsThatExistWithTheirTextBytes) {
  add_events(2, 10);
  run(db_, "UPDATE event_log SET window_title = 'Mail - inbox' WHERE id = 2");
  const Hydrated read = hydrated({2, 77, 1});
  ASSERT_EQ(read.rows.size(), 2u);
  EXPECT_TRUE(read.complete);
  EXPECT_EQ(read.text_bytes, 10u + 10u + 12u);
  for (const EventRow& row : read.rows) {
    EXPECT_EQ(row.ts, 1000 + row.id);
    EXPECT_EQ(row.content, std::string(10, 'x'));
    EXPECT_EQ(row.window_title, row.id == 2 ? std::optional<std::string>("Mail - inbox") : std::nullopt);
  }
}

// The budget is looked at before each chunk of 100: the chunk that crosses
// 2 MiB is read whole, and the next is not.
TEST_F(Hydrate, StopsAtTheChunkAfterTwoMebibytesOfText) {
  add_events(250, 25'000);
  const Hydrated stopped = hydrated(first(250));
  EXPECT_FALSE(stopped.complete);
  EXPECT_EQ(stopped.rows.size(), 100u);
  EXPECT_EQ(stopped.text_bytes, 100u * 25'000u);

  const Hydrated one_chunk = hydrated(first(100));
  EXPECT_TRUE(one_chunk.complete);
  EXPECT_EQ(one_chunk.rows.size(), 100u);
}

TEST_F(Hydrate, SmallTextsAreReadWhole) {
  add_events(250, 100);
  const Hydrated all = hydrated(first(250));
  EXPECT_TRUE(all.complete);
  EXPECT_EQ(all.rows.size(), 250u);
  EXPECT_EQ(all.text_bytes, 250u * 100u);
}

}  // namespace
}  // namespace ombrix_memory::search::events
