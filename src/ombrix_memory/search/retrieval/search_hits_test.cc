#include "ombrix_memory/search/retrieval/search_hits.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"
#include "ombrix_memory/testing/vectors.h"

namespace ombrix_memory::search::retrieval {
namespace {

using SearchHitsTest = ombrix_memory::testing::MigratedMemoryTest;

TEST_F(SearchHitsTest, MissingEventsAreLeftOutInOrder) {
  std::vector<int64_t> ids;
  for (int64_t ts : {5, 6, 7}) ids.push_back(ombrix_memory::testing::insert_event(db_, ts).value_or(0));
  ombrix_memory::testing::run(db_, "DELETE FROM event_log WHERE id = ?1", ids[1]);
  const std::vector<std::pair<int64_t, double>> scored = {{ids[2], 0.3}, {ids[1], 0.2}, {ids[0], 0.1}};
  auto hits = hydrate(db_, scored);
  ASSERT_TRUE(hits) << hits.error().to_string();
  ASSERT_EQ(hits->size(), 2u);
  EXPECT_EQ((*hits)[0], (SearchHit{ids[2], 0.3, 7, "capture", std::nullopt, std::nullopt, "event"}));
  EXPECT_EQ((*hits)[1].event_id, ids[0]);
  EXPECT_EQ((*hits)[1].ts, 5);
}

}  // namespace
}  // namespace ombrix_memory::search::retrieval
