#include "ombrix_core/daemon/db/search_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "ombrix_core/daemon/db.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/free_pages.h"
#include "ombrix_memory/testing/migrated_memory.h"

namespace ombrix_core::daemon::db::search_index {
namespace {

using ombrix_memory::testing::run;
using ombrix_memory::testing::scalar_int;

constexpr int64_t kNow = 1'800'000'000'000;

class SearchIndexOnTheHandle : public ::testing::Test {
 protected:
  // `count` segments in event_fts, one per committed event; the engine's own merging is off.
  void write_segments(int count) {
    run(setup_, "INSERT INTO event_fts (event_fts, rank) VALUES ('automerge', 0)");
    for (int i = 0; i < count; ++i) {
      run(setup_,
          "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 300) "
          "INSERT INTO event_log (ts, source, kind, content, content_hash, last_seen_at, window_key) "
          "SELECT ?1, 'capture', 'text', group_concat('word' || ((?1 * 7919 + k * 104729) % 1000003), ' '), "
          "printf('%016d', ?1), ?1, '' FROM n",
          static_cast<int64_t>(1'000 + i));
    }
  }

  TableState planned(std::string_view table = "event_fts") {
    auto state = fts_compact_plan(db_, table);
    EXPECT_TRUE(state);
    return state.value_or(TableState{});
  }

  ombrix_memory::testing::MigratedMemory memory_;
  ombrix_memory::sqlite::Connection& setup_ = memory_.db();
  Db db_ = Db::create(ombrix_memory::testing::open_encrypted(memory_.path()), [] { return kNow; });
};

TEST_F(SearchIndexOnTheHandle, PlansTheThreeIndexesAndNotesARefusedName) {
  for (std::string_view table : {"event_fts", "search_documents_fts", "knowledge_entities_fts"}) {
    const TableState state = planned(table);
    EXPECT_EQ(state.table, table);
    EXPECT_TRUE(state.structure_known);
  }
  EXPECT_EQ(db_.health().faults_total(), 0u);

  ::testing::internal::CaptureStderr();
  auto refused = fts_compact_plan(db_, "event_grams_fts");
  auto empty = fts_compact_step(db_, "", NextStep::Begin, 10);
  const std::string log = ::testing::internal::GetCapturedStderr();

  EXPECT_FALSE(refused);
  EXPECT_FALSE(empty);
  EXPECT_EQ(db_.health().faults_total(), 2u);
  EXPECT_EQ(log, "[memory] search_index.plan failed: other\n[memory] search_index.step failed: other\n");
}

TEST_F(SearchIndexOnTheHandle, StepsOfAFewPagesBringAnIndexDownToOneSegment) {
  write_segments(8);
  ASSERT_EQ(planned().next, NextStep::Begin);

  int steps = 0;
  for (TableState state = planned(); state.next != NextStep::Done && steps < 500; state = planned(), ++steps) {
    auto outcome = fts_compact_step(db_, "event_fts", state.next, steps % 2 == 0 ? 0 : 2);
    ASSERT_TRUE(outcome);
    if (!outcome->progressed) break;
    // Other work gets the connection between steps.
    run(setup_, "INSERT INTO memory_markers (key, value) VALUES ('compaction_test', ?1) "
                "ON CONFLICT (key) DO UPDATE SET value = excluded.value", static_cast<int64_t>(steps));
  }

  EXPECT_GT(steps, 2);
  EXPECT_EQ(planned().segments, 1u);
  EXPECT_EQ(planned().next, NextStep::Done);
  const int64_t data_rows = scalar_int(setup_, "SELECT count(*) FROM event_fts_data");
  auto done = fts_compact_step(db_, "event_fts", NextStep::Done, 100);
  ASSERT_TRUE(done);
  EXPECT_FALSE(done->progressed);
  EXPECT_EQ(scalar_int(setup_, "SELECT count(*) FROM event_fts_data"), data_rows);
  EXPECT_EQ(db_.health().faults_total(), 0u);
}

TEST_F(SearchIndexOnTheHandle, ReleasesAtLeastOnePageAndNothingFromAnEmptyFreeList) {
  auto fresh = db_pages(db_);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->auto_vacuum, 2) << "incremental: free pages can go back to the disk";
  ASSERT_TRUE(release_free_pages(db_, 1'000'000));
  auto none = release_free_pages(db_, 10);
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, 0);
  EXPECT_EQ(db_pages(db_)->freelist_count, 0);

  ombrix_memory::testing::free_some_pages(setup_, 20);
  for (int64_t asked : {int64_t{0}, int64_t{-4}}) {
    const int64_t before = db_pages(db_)->freelist_count;
    auto released = release_free_pages(db_, asked);
    ASSERT_TRUE(released);
    EXPECT_EQ(*released, 1) << asked;
    EXPECT_EQ(db_pages(db_)->freelist_count, before - 1);
  }
}

}  // namespace
}  // namespace ombrix_core::daemon::db::search_index
