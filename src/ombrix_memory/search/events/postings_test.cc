// Posting lists read from the full-text indexes of a real encrypted memory.
#include "ombrix_memory/search/events/postings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "ombrix_memory/search/grams/event_grams.h"
#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::search::events {
namespace {

using testing::run;

constexpr int64_t kLowest = std::numeric_limits<int64_t>::min();
constexpr int64_t kHighest = std::numeric_limits<int64_t>::max();

class ReadPostings : public testing::MigratedMemoryTest {
 protected:
  // Events 1 to 10 at ts 1000 to 10000; the even ones mention the budget and Q3.
  ReadPostings() {
    for (int64_t i = 1; i <= 10; ++i) {
      const std::string content = i % 2 == 0 ? "Q3 budget review " + std::to_string(i) : "travel plans";
      run(db_,
          "INSERT INTO event_log (id, ts, source, kind, content, content_hash, last_seen_at) "
          "VALUES (?1, ?2, 'capture', 'text', ?3, '0123456789abcdef', ?2)",
          i, i * 1'000, content);
      EXPECT_TRUE(index_event_grams(db_, i, std::nullopt, content));
    }
  }

  std::vector<int64_t> ids(Index index, std::string_view expression, int64_t low, int64_t high,
                           const std::optional<Window>& window = std::nullopt) {
    auto read = read_postings(db_, index, expression, low, high, window);
    EXPECT_TRUE(read) << read.error().to_string();
    if (!read) return {};
    EXPECT_TRUE(read->complete);
    EXPECT_EQ(read->raw_count, read->ids.size());
    return read->ids;
  }
};

TEST_F(ReadPostings, EveryIndexNewestFirst) {
  EXPECT_EQ(ids(Index::Trigram, "\"budget\"", kLowest, kHighest), (std::vector<int64_t>{10, 8, 6, 4, 2}));
  EXPECT_EQ(ids(Index::Grams, "\"q3\"", kLowest, kHighest), (std::vector<int64_t>{10, 8, 6, 4, 2}));
  EXPECT_TRUE(ids(Index::Trigram, "\"nowhere\"", kLowest, kHighest).empty());
}

// The id range and the window bound the rows on their own and together.
TEST_F(ReadPostings, IdRangesAndWindowsBoundTheRows) {
  EXPECT_EQ(ids(Index::Trigram, "\"budget\"", 3, 8), (std::vector<int64_t>{8, 6, 4}));
  EXPECT_EQ(ids(Index::Trigram, "\"budget\"", kLowest, 6), (std::vector<int64_t>{6, 4, 2}));
  EXPECT_EQ(ids(Index::Trigram, "\"budget\"", 6, kHighest), (std::vector<int64_t>{10, 8, 6}));
  const Window middle{4'000, 9'000};  // ts 4000 up to 8000
  EXPECT_EQ(ids(Index::Trigram, "\"budget\"", kLowest, kHighest, middle), (std::vector<int64_t>{8, 6, 4}));
  EXPECT_EQ(ids(Index::Grams, "\"q3\"", 5, kHighest, middle), (std::vector<int64_t>{8, 6}));
  EXPECT_EQ(ids(Index::Trigram, "\"budget\"", 1, 5, middle), (std::vector<int64_t>{4}));
}

}  // namespace
}  // namespace ombrix_memory::search::events
