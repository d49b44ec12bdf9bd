#include "ombrix_memory/search/retrieval/cold_partitions.h"

#include <gtest/gtest.h>

#include <vector>

#include "ombrix_memory/cold.h"
#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"
#include "ombrix_memory/testing/vectors.h"

namespace ombrix_memory::search::retrieval {
namespace {

using ombrix_memory::testing::run;

constexpr int64_t kDay = 86'400'000;

class ColdPartitionsTest : public ombrix_memory::testing::MigratedMemoryTest {
 protected:
  // An event at `ts` whose cold vector is `codes` with `scale`.
  int64_t add_cold(int64_t ts, std::vector<uint8_t> codes, double scale = 1.0) {
    const int64_t id = ombrix_memory::testing::insert_event(db_, ts).value_or(0);
    run(db_, "INSERT INTO cold_embeddings (event_id, partition, scale, dim, codes) VALUES (?1, ?2, ?3, ?4, ?5)", id,
        cold::partition_of(ts), scale, static_cast<int64_t>(codes.size()), sqlite::Blob(codes));
    return id;
  }

  ColdResult search(std::span<const float> query, int64_t start, int64_t end, size_t partitions, size_t limit) {
    auto result = search_cold_partitions(db_, query, start, end, partitions, limit);
    EXPECT_TRUE(result) << result.error().to_string();
    return result.value_or(ColdResult{});
  }
};

TEST_F(ColdPartitionsTest, KeepsTheBestHitsTiesByAscendingId) {
  // Scores 0.9, 0.9, 0.5, 0.8 and 0.1 for events made in this order.
  const std::vector<double> scales = {0.9, 0.9, 0.5, 0.8, 0.1};
  std::vector<int64_t> ids;
  for (const double scale : scales) ids.push_back(add_cold(10 * kDay, {1}, scale));
  const std::vector<float> query = {1.0f};
  const ColdResult result = search(query, 0, 20 * kDay, 6, 3);
  EXPECT_EQ(result.event_ids, (std::vector<int64_t>{ids[0], ids[1], ids[3]}));
  EXPECT_EQ(result.cold_vectors_scanned, 5u);
  EXPECT_EQ(result.cold_partitions_visited, 1u);
}

TEST_F(ColdPartitionsTest, ScansOnlyTheNewestPartitionsOfTheRange) {
  const int64_t end = 100 * kDay;
  std::vector<int64_t> ids;
  for (int64_t day = 5; day < 100; day += 30) ids.push_back(add_cold(day * kDay, {1}));
  const std::vector<float> query = {1.0f};
  EXPECT_EQ(cold_partition_count_in_range(db_, 0, end).value_or(-1), 4);
  const ColdResult newest = search(query, 0, end, 2, 10);
  EXPECT_EQ(newest.cold_partitions_visited, 2u);
  EXPECT_EQ(newest.event_ids, (std::vector<int64_t>{ids[2], ids[3]}));
}

TEST_F(ColdPartitionsTest, VectorsOfAnotherLengthAreCountedButNotScored) {
  add_cold(kDay, std::vector<uint8_t>(256, 1));
  const int64_t matching = add_cold(kDay, std::vector<uint8_t>(384, 1));
  const std::vector<float> query(384, 0.5f);
  const ColdResult result = search(query, 0, 2 * kDay, 6, 10);
  EXPECT_EQ(result.cold_vectors_scanned, 2u);
  EXPECT_EQ(result.event_ids, std::vector<int64_t>{matching});
}

TEST_F(ColdPartitionsTest, EmptyRangesFindNothing) {
  add_cold(kDay, {1});
  const std::vector<float> query = {1.0f};
  EXPECT_TRUE(search(query, kDay, kDay, 6, 10).event_ids.empty());
  const ColdResult reversed = search(query, 2 * kDay, kDay, 6, 10);
  EXPECT_EQ(reversed.cold_partitions_visited, 0u);
  EXPECT_TRUE(search({}, 0, 2 * kDay, 6, 10).event_ids.empty());
  EXPECT_TRUE(search(query, 0, 2 * kDay, 0, 10).event_ids.empty());
}

}  // namespace
}  // namespace ombrix_memory::search::retrieval
