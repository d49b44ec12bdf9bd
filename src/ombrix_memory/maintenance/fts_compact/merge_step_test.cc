#include "ombrix_memory/maintenance/fts_compact/merge_step.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ombrix_memory/maintenance/fts_compact/plan.h"
#include "ombrix_memory/maintenance/fts_compact/tables.h"
#include "ombrix_memory/testing/migrated_memory.h"

namespace ombrix_memory::maintenance::fts_compact {
namespace {

using ombrix_memory::testing::run;
using ombrix_memory::testing::scalar_int;

class MergeStep : public ombrix_memory::testing::MigratedMemoryTest {
 protected:
  // Each event committed on its own leaves a segment of its own: the engine's
  // own merging is off, so only the steps under test merge.
  void write_segments(int count, int words_each) {
    run(db_, "INSERT INTO event_fts (event_fts, rank) VALUES ('automerge', 0)");
    for (int i = 0; i < count; ++i) {
      run(db_,
          "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < ?2) "
          "INSERT INTO event_log (ts, source, kind, content, content_hash, last_seen_at, window_key) "
          "SELECT ?1, 'capture', 'text', group_concat('word' || ((?1 * 7919 + k * 104729) % 1000003), ' '), "
          "printf('%016d', ?1), ?1, '' FROM n",
          static_cast<int64_t>(1'000 + i), static_cast<int64_t>(words_each));
    }
  }

  TableState planned() {
    auto state = plan(db_, "event_fts");
    EXPECT_TRUE(state) << state.error().to_string();
    return state.value_or(TableState{});
  }

  bool step(NextStep next, uint32_t pages) {
    auto outcome = merge_step(db_, "event_fts", next, pages);
    EXPECT_TRUE(outcome) << outcome.error().to_string();
    return outcome && outcome->progressed;
  }

  int64_t changes() { return scalar_int(db_, "SELECT total_changes()"); }
};

TEST_F(MergeStep, StepsAsThePlanSaysUntilOneSegmentIsLeft) {
  write_segments(12, 400);
  const TableState before = planned();
  ASSERT_EQ(before.segments, 12u);
  ASSERT_EQ(before.next, NextStep::Begin);
  ASSERT_GT(before.leaf_pages, 12u * 2);
  const int64_t matches = scalar_int(db_, "SELECT count(*) FROM event_fts WHERE event_fts MATCH 'word'");

  int steps = 0;
  TableState now = before;
  while (now.next != NextStep::Done && steps < 1'000) {
    if (!step(now.next, 2)) break;
    ++steps;
    now = planned();
    if (steps == 1) {
      EXPECT_EQ(now.next, NextStep::Continue) << "a small step leaves the full merge under way";
    }
  }

  EXPECT_GT(steps, 2) << "each step did only a few pages of the work";
  EXPECT_EQ(now.next, NextStep::Done);
  EXPECT_EQ(now.segments, 1u);
  EXPECT_FALSE(step(NextStep::Continue, 4)) << "nothing is left to merge";
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM event_fts WHERE event_fts MATCH 'word'"), matches);
  run(db_, "INSERT INTO event_fts (event_fts) VALUES ('integrity-check')");
}

TEST_F(MergeStep, DoneWritesNothingAndReportsNoProgress) {
  write_segments(3, 20);
  const int64_t before = changes();
  const TableState planned_before = planned();

  EXPECT_FALSE(step(NextStep::Done, 100));

  EXPECT_EQ(changes(), before);
  EXPECT_EQ(planned(), planned_before);
}

TEST_F(MergeStep, ContinueMergesAFewSegmentsWithTheMergeThresholdLoweredForThatStepOnly) {
  write_segments(3, 20);  // below the 4 segments at which the engine merges a level by itself
  ASSERT_EQ(planned().segments, 3u);
  const int64_t usermerge = *configured_usermerge(db_, "event_fts");

  EXPECT_TRUE(step(NextStep::Continue, 0)) << "0 pages merge as 1";

  EXPECT_LT(planned().segments, 3u);
  EXPECT_EQ(*configured_usermerge(db_, "event_fts"), usermerge);
}

TEST_F(MergeStep, ContinueOnASingleSegmentChangesNothing) {
  write_segments(1, 20);
  ASSERT_EQ(planned().segments, 1u);
  run(db_, "INSERT INTO event_fts (event_fts, rank) VALUES ('usermerge', 7)");

  EXPECT_FALSE(step(NextStep::Continue, 64));

  EXPECT_EQ(*configured_usermerge(db_, "event_fts"), 7);
  EXPECT_EQ(planned().segments, 1u);
}

TEST_F(MergeStep, ABeginStepFoldsEveryLevelAndValuesAboveBeginDoTheSame) {
  for (uint8_t mode : {uint8_t{2}, uint8_t{9}}) {
    SCOPED_TRACE(static_cast<int>(mode));
    write_segments(4, 20);
    ASSERT_GT(planned().segments, 1u);

    EXPECT_TRUE(step(static_cast<NextStep>(mode), 10'000));

    EXPECT_EQ(planned().segments, 1u);
  }
}

TEST_F(MergeStep, RefusesOtherTablesBeforeReadingAnything) {
  auto refused = merge_step(db_, "event_grams_fts", NextStep::Begin, 10);
  ASSERT_FALSE(refused);
  ASSERT_NE(refused.error().refused(), nullptr);
  EXPECT_EQ(refused.error().refused()->name, "event_grams_fts");
}

}  // namespace
}  // namespace ombrix_memory::maintenance::fts_compact
