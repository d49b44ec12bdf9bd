#include "ombrix_memory/search_documents/backfill.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ombrix_base/monotonic_clock.h"
#include "ombrix_memory/search_documents/reconcile.h"
#include "ombrix_memory/search_documents/test_projection.h"
#include "ombrix_memory/testing/state_rows.h"

namespace ombrix_memory::search_documents {

void PrintTo(const ProjectionCounts &c, std::ostream *out) {
  *out << "{processed " << c.processed << ", projected " << c.projected
       << ", deleted " << c.deleted << ", deferred " << c.deferred
       << ", failed " << c.failed << "}";
}

namespace {

using ombrix_memory::testing::run;
using ombrix_memory::testing::run_batch;
using ombrix_memory::testing::scalar_int;

constexpr int64_t kNow = 9'000;

class BackfillTest : public ombrix_memory::testing::StateMemoryTest {
protected:
  ProjectionCounts backfill(uint64_t limit) {
    auto counts = backfill_batch(db_, limit, kNow);
    EXPECT_TRUE(counts) << counts.error().debug_string();
    return counts.value_or(ProjectionCounts{});
  }

  // Rows written before the projection existed: nothing journaled, no document.
  void forget_projection() {
    run_batch(db_,
              "DELETE FROM search_documents; DELETE FROM "
              "search_document_invalidations; "
              "UPDATE search_document_backfill_state SET last_source_rowid = "
              "0, is_complete = 0, updated_at_ms = 0;");
  }

  int64_t supported_commitment(std::string_view description) {
    const int64_t id = add_commitment(description);
    link("commitments", id, said);
    return id;
  }

  // Every walked kind: supported rows, one that yields no document, and
  // sources of kinds whose builders may not exist yet.
  void add_world() {
    for (const char *name : {"Ann", "Bob", "Cy"})
      link("people", add_person(name), said);
    link("projects", add_project("Atlas"), said);
    add_project("Unsupported");
    for (const char *task : {"send the deck", "book the room",
                             "pay the invoice", "call the bank"}) {
      supported_commitment(task);
    }
    for (const char *task : {"reply to Ann", "chase the contract"})
      link("open_loops", add_open_loop(task), said);
    run(db_, "INSERT INTO lessons (kind, scope, instruction, confidence, "
             "created_at, updated_at, last_evidence_at) "
             "VALUES ('style', 'global', 'keep replies short', 0.8, 1, 7, 1)");
    run(db_, "INSERT INTO briefs (date, payload, generated, built_at) VALUES "
             "('2026-03-01', '{}', 0, 7)");
    forget_projection();
  }

  // Backfills to the end in slices of `limit`, then lets the reconcile pass
  // retry what is left: the end state a walk must reach however it is cut.
  void finish(uint64_t limit) {
    for (int call = 0; call < 100 && backfill(limit).processed > 0; ++call) {
    }
    for (int call = 0; call < 100; ++call) {
      auto page = reconcile_invalidated_in_budget(
          db_, 100, kNow, *ombrix_base::MonotonicClock::steady(), {});
      ASSERT_TRUE(page) << page.error().debug_string();
      if (page->counts.processed == page->counts.deferred)
        break;
    }
  }

  int64_t walked_rows() {
    return scalar_int(
        db_, "SELECT (SELECT count(*) FROM people) + (SELECT count(*) FROM "
             "projects) + "
             "(SELECT count(*) FROM commitments) + (SELECT count(*) FROM "
             "open_loops) + "
             "(SELECT count(*) FROM lessons) + (SELECT count(*) FROM briefs)");
  }

  // The rows the walk has passed, by its cursors.
  int64_t rows_behind_cursors() {
    return scalar_int(db_,
                      "WITH c AS (SELECT source_table AS t, last_source_rowid "
                      "AS r FROM search_document_backfill_state) "
                      "SELECT (SELECT count(*) FROM people WHERE rowid <= "
                      "(SELECT r FROM c WHERE t = 'people')) + "
                      "(SELECT count(*) FROM projects WHERE rowid <= (SELECT r "
                      "FROM c WHERE t = 'projects')) + "
                      "(SELECT count(*) FROM commitments WHERE rowid <= "
                      "(SELECT r FROM c WHERE t = 'commitments')) + "
                      "(SELECT count(*) FROM open_loops WHERE rowid <= (SELECT "
                      "r FROM c WHERE t = 'open_loops')) + "
                      "(SELECT count(*) FROM lessons WHERE rowid <= (SELECT r "
                      "FROM c WHERE t = 'lessons')) + "
                      "(SELECT count(*) FROM briefs WHERE rowid <= (SELECT r "
                      "FROM c WHERE t = 'briefs'))");
  }

  struct Projection {
    std::vector<std::string> documents, journal, cursors;
    friend bool operator==(const Projection &, const Projection &) = default;
  };
  Projection projection() {
    return {testing::documents(db_), testing::journal(db_),
            testing::cursors(db_)};
  }

  int64_t said = add_event("Ann will send the deck by Friday");
};

TEST_F(BackfillTest, EmptyTablesAreCompletedWithoutUsingTheLimit) {
  for (int i = 0; i < 12; ++i)
    supported_commitment("task " + std::to_string(i));
  forget_projection();

  EXPECT_EQ(backfill(10), (ProjectionCounts{.processed = 10, .projected = 10}));
  EXPECT_EQ(testing::cursors(db_),
            (std::vector<std::string>{"briefs 0 0", "commitments 10 0",
                                      "lessons 0 0", "meeting_recaps 0 0",
                                      "open_loops 0 0", "people 0 1",
                                      "projects 0 1", "session_notes 0 0",
                                      "sessions 0 0", "threads 0 0"}));
  EXPECT_EQ(backfill(10), (ProjectionCounts{.processed = 2, .projected = 2}));
  EXPECT_EQ(
      scalar_int(db_, "SELECT count(*) FROM search_document_backfill_state "
                      "WHERE is_complete = 0"),
      0);
  EXPECT_EQ(backfill(10), ProjectionCounts{});
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM search_documents"), 12);
  EXPECT_EQ(testing::journal(db_), std::vector<std::string>{});
}

TEST_F(BackfillTest, TheLimitIsClampedAndAFullPageLeavesItsTableOpen) {
  for (int i = 0; i < 101; ++i)
    supported_commitment("task " + std::to_string(i));
  forget_projection();
  EXPECT_EQ(backfill(0).processed, 1U);
  EXPECT_EQ(backfill(500).processed, 100U);
  EXPECT_EQ(testing::cursors(db_)[1], "commitments 101 0")
      << "all rows walked, but the page was full";
  EXPECT_EQ(backfill(1).processed, 0U);
  EXPECT_EQ(testing::cursors(db_)[1], "commitments 101 1");
}

TEST_F(BackfillTest, APendingJournalRowKeepsItsKindAndItsGate) {
  const int64_t ann = add_person("Ann");
  link("people", ann, said);
  forget_projection();
  run(db_,
      "INSERT INTO search_document_invalidations (source_table, source_id, "
      "invalidation_kind, "
      "required_owner_updated_after_ms, invalidated_at_ms) VALUES ('people', "
      "?1, 'evidence_changed', 100, 1)",
      std::to_string(ann));
  EXPECT_EQ(backfill(10), (ProjectionCounts{.processed = 1, .deferred = 1}));
  EXPECT_EQ(testing::journal(db_),
            std::vector<std::string>{"people/" + std::to_string(ann) +
                                     " evidence_changed 100"});
  EXPECT_EQ(testing::documents(db_), std::vector<std::string>{});
}

TEST_F(BackfillTest, ASourceThatFailsEveryTimeIsLeftToTheReconcilePass) {
  const int64_t first = supported_commitment("send the deck");
  const int64_t failing = supported_commitment("book the room");
  const int64_t last = supported_commitment("pay the invoice");
  forget_projection();
  testing::refuse_writes_of(db_, SourceRef::of(SourceRef::Commitment, failing));

  EXPECT_EQ(backfill(10),
            (ProjectionCounts{.processed = 3, .projected = 2, .failed = 1}));
  EXPECT_EQ(testing::journal(db_),
            std::vector<std::string>{"commitments/" + std::to_string(failing) +
                                     " source_changed null"});
  EXPECT_EQ(
      scalar_int(
          db_,
          "SELECT count(*) FROM search_documents WHERE source_id IN (?1, ?2)",
          std::to_string(first), std::to_string(last)),
      2);
  EXPECT_EQ(testing::cursors(db_)[1],
            "commitments " + std::to_string(last) + " 1");
}

TEST_F(BackfillTest, AWalkCutShortGoesOnWhereItStopped) {
  add_world();
  finish(100);
  const Projection whole = projection();
  ASSERT_EQ(whole.documents.size(), 11U)
      << "ten state rows and the lesson; the unsupported project and the empty "
         "brief yield none";

  // In slices of one row: each slice takes the next row, none twice, none
  // skipped.
  forget_projection();
  int64_t slices = 0;
  while (backfill(1).processed == 1)
    ++slices;
  EXPECT_EQ(slices, walked_rows());
  finish(1);
  EXPECT_EQ(projection(), whole);

  // Cut by an interrupted statement at points spread over one whole slice.
  forget_projection();
  int64_t steps_of_slice = 0;
  db_.set_progress_handler(10, [&] { return (steps_of_slice += 10) < 0; });
  EXPECT_EQ(backfill(100).processed, static_cast<uint64_t>(walked_rows()));
  db_.clear_progress_handler();
  for (int eighth = 1; eighth < 8; ++eighth) {
    forget_projection();
    int64_t stepped = 0;
    db_.set_progress_handler(
        10, [&] { return (stepped += 10) > steps_of_slice * eighth / 8; });
    const auto cut = backfill_batch(db_, 100, kNow);
    db_.clear_progress_handler();
    ASSERT_FALSE(cut) << eighth << "/8";
    const int64_t done = rows_behind_cursors();
    uint64_t resumed = 0;
    for (uint64_t processed = 1; processed > 0; resumed += processed)
      processed = backfill(100).processed;
    EXPECT_EQ(resumed, static_cast<uint64_t>(walked_rows() - done))
        << eighth << "/8: on from the cursors";
    finish(100);
    EXPECT_EQ(projection(), whole) << "cut at " << eighth << "/8";
  }
}

TEST_F(BackfillTest, OnlyTheWalkedTablesCanBeCompleted) {
  for (const char *table : {"period_summaries", "People", "events"}) {
    const auto done = finish_backfill_table_if_exhausted(db_, table, kNow);
    ASSERT_FALSE(done) << table;
    EXPECT_EQ(done.error().debug_string(),
              "InvalidDocument(backfill_source_table)")
        << table;
  }
}

} // namespace
} // namespace ombrix_memory::search_documents
