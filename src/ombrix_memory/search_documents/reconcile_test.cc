#include "ombrix_memory/search_documents/reconcile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ombrix_memory/search_documents/test_projection.h"
#include "ombrix_memory/testing/migrated_memory.h"

namespace ombrix_memory::search_documents {
namespace {

using namespace std::chrono_literals;
using ombrix_memory::testing::run;
using ombrix_memory::testing::run_batch;
using ombrix_memory::testing::scalar_int;

constexpr int64_t kNow = 9'000;

// Moves on by `step` each time it is read, so a budget ends after a known number of reads.
class TickingClock final : public ombrix_base::MonotonicClock {
 public:
  explicit TickingClock(Duration step) : step_(step) {}
  Duration now() const override { return now_ += step_; }
  void sleep_for(Duration duration) const override { now_ += duration; }

 private:
  Duration step_;
  mutable Duration now_{0};
};

// People, commitments and open loops, each supported by one event and each
// journaled by its insert, and one person whose journal row waits for a
// change of the person that has not come.
void add_world(sqlite::Connection& db) {
  run_batch(db, R"sql(
INSERT INTO event_log (ts, source, kind, app_bundle_id, content, content_hash, last_seen_at, window_key)
VALUES (1000, 'capture', 'window', 'com.example.chat', 'Ann will send the deck', '0000000000000000', 1000, '');
INSERT INTO people (display_name, confidence, base_confidence, created_at, updated_at, last_evidence_at)
VALUES ('Waiting', 0.7, 0.7, 100, 100, 100), ('Ann', 0.7, 0.7, 100, 100, 100), ('Bob', 0.6, 0.6, 100, 100, 100),
       ('Cy', 0.9, 0.9, 100, 100, 100), ('Dee', 0.7, 0.7, 100, 100, 100);
INSERT INTO commitments (direction, description, status, confidence, base_confidence, created_at, updated_at,
                         last_evidence_at)
VALUES ('mine', 'send the deck', 'open', 0.7, 0.7, 100, 100, 100), ('mine', 'book the room', 'open', 0.7, 0.7, 100, 100, 100),
       ('mine', 'pay the invoice', 'open', 0.7, 0.7, 100, 100, 100);
INSERT INTO open_loops (kind, description, opened_at, status, confidence, base_confidence, created_at, updated_at,
                        last_evidence_at)
VALUES ('reply_needed', 'reply to Ann', 100, 'open', 0.7, 0.7, 100, 100, 100),
       ('reply_needed', 'chase the contract', 100, 'open', 0.7, 0.7, 100, 100, 100);
INSERT INTO state_provenance (state_table, state_id, event_id, weight) SELECT 'people', id, 1, 1.0 FROM people;
INSERT INTO state_provenance (state_table, state_id, event_id, weight) SELECT 'commitments', id, 1, 1.0 FROM commitments;
INSERT INTO state_provenance (state_table, state_id, event_id, weight) SELECT 'open_loops', id, 1, 1.0 FROM open_loops;
UPDATE search_document_invalidations SET invalidation_kind = 'evidence_changed', required_owner_updated_after_ms = 100
WHERE source_table = 'people' AND source_id = '1';
)sql");
}

class ReconcileTest : public ombrix_memory::testing::MigratedMemoryTest {
 protected:
  std::expected<ReconcilePage, SearchDocumentError> reconcile(sqlite::Connection& db, uint64_t limit,
                                                              std::optional<std::chrono::milliseconds> budget) {
    return reconcile_invalidated_in_budget(db, limit, kNow, clock_, budget);
  }

  ReconcilePage page(uint64_t limit, std::optional<std::chrono::milliseconds> budget = std::nullopt) {
    auto done = reconcile(db_, limit, budget);
    EXPECT_TRUE(done) << done.error().debug_string();
    return done.value_or(ReconcilePage{});
  }

  void journal_people(int64_t from, int64_t to) {
    run(db_,
        "WITH RECURSIVE n(i) AS (SELECT ?1 UNION ALL SELECT i + 1 FROM n WHERE i < ?2) "
        "INSERT INTO search_document_invalidations (id, source_table, source_id, invalidation_kind, "
        "invalidated_at_ms) SELECT i, 'people', CAST(i AS TEXT), 'source_changed', 1 FROM n",
        from, to);
  }

  DirtySources list(std::optional<int64_t> after, uint64_t limit) {
    auto listed = list_dirty_where(db_, after, limit, "");
    EXPECT_TRUE(listed) << listed.error().debug_string();
    return listed.value_or(DirtySources{});
  }

  TickingClock clock_{1ms};
};

std::vector<std::string> texts(const DirtySources& listed) {
  std::vector<std::string> out;
  for (const SourceRef& source : listed.sources)
    out.push_back(std::string(source.source_table()) + "/" + source.source_id());
  return out;
}

TEST_F(ReconcileTest, ListsJournalRowsAfterAnIdUnderACondition) {
  journal_people(1, 120);
  run(db_,
      "INSERT INTO search_document_invalidations (id, source_table, source_id, invalidation_kind, invalidated_at_ms) "
      "VALUES (121, 'threads', '7', 'source_changed', 1), (122, 'briefs', '2026-03-01', 'source_changed', 1)");

  const DirtySources after_40 = list(40, 10);
  EXPECT_EQ(after_40.last_id, 50);
  ASSERT_EQ(after_40.sources.size(), 10U);
  EXPECT_EQ(after_40.sources.front(), SourceRef::of(SourceRef::Person, 41));
  EXPECT_EQ(texts(list(120, 10)), (std::vector<std::string>{"threads/7", "briefs/2026-03-01"}));
  EXPECT_EQ(list(122, 10).last_id, std::nullopt);
  EXPECT_EQ(list(std::nullopt, 0).sources.size(), 1U);
  EXPECT_EQ(list(std::nullopt, 500).sources.size(), 100U);

  auto state_only =
      list_dirty_where(db_, 110, 10, "AND source_table IN ('people', 'projects', 'commitments', 'open_loops')");
  ASSERT_TRUE(state_only);
  EXPECT_EQ(state_only->sources.size(), 10U);
  EXPECT_EQ(state_only->last_id, 120);

  run(db_,
      "INSERT INTO search_document_invalidations (id, source_table, source_id, invalidation_kind, invalidated_at_ms) "
      "VALUES (130, 'people', 'x', 'source_changed', 1)");
  const auto broken = list_dirty_where(db_, 122, 10, "");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().debug_string(), "InvalidDocument(source_id)");
}

TEST_F(ReconcileTest, ASpentBudgetStillAttemptsTheFirstSource) {
  add_world(db_);
  const TickingClock slow(1h);
  auto done = reconcile_invalidated_in_budget(db_, 10, kNow, slow, 1ms);
  ASSERT_TRUE(done) << done.error().debug_string();
  EXPECT_EQ(done->counts, (ProjectionCounts{.processed = 1, .deferred = 1}));
  EXPECT_TRUE(done->more);
}

TEST_F(ReconcileTest, ASourceThatCannotSettleGoesBehindTheOthers) {
  // A brief its builder cannot read: refused (Failed) once briefs are built, waiting (Deferred) until then.
  run(db_, "INSERT INTO briefs (date, payload, generated, built_at) VALUES ('2026-03-01', 'not json', 0, 7)");
  add_world(db_);
  for (const char* unsettled : {"briefs/2026-03-01", "people/1"}) {
    EXPECT_EQ(testing::queue(db_).front(), unsettled);
    const ReconcilePage one = page(1);
    EXPECT_EQ(one.counts.processed, 1U) << unsettled;
    EXPECT_EQ(one.counts.deferred + one.counts.failed, 1U) << unsettled;
    EXPECT_TRUE(one.more) << unsettled;
    EXPECT_EQ(testing::queue(db_).back(), unsettled);
  }
  EXPECT_EQ(testing::queue(db_).front(), "people/2");
}

TEST_F(ReconcileTest, PagesCutShortEndWhereOneWholePageEnds) {
  add_world(db_);
  run(db_, "CREATE TEMP TABLE world_journal AS SELECT * FROM search_document_invalidations");
  const auto restart = [&] {
    run_batch(db_,
              "DELETE FROM search_documents; DELETE FROM search_document_invalidations; "
              "INSERT INTO search_document_invalidations SELECT * FROM temp.world_journal;");
  };
  int64_t steps_of_page = 0;
  db_.set_progress_handler(10, [&] { return (steps_of_page += 10) < 0; });
  ASSERT_TRUE(reconcile(db_, 100, std::nullopt));
  db_.clear_progress_handler();
  const std::vector<std::string> documents = testing::documents(db_);
  const std::vector<std::string> journal = testing::journal(db_);
  ASSERT_EQ(documents.size(), 9U);
  ASSERT_EQ(journal, std::vector<std::string>{"people/1 evidence_changed 100"});

  // Each page ended by its budget after one source.
  restart();
  int pages = 0;
  for (bool more = true; more && pages < 50; ++pages) {
    const ReconcilePage one = page(10, 1ms);
    EXPECT_EQ(one.counts.processed, 1U) << "page " << pages;
    more = one.more;
  }
  EXPECT_EQ(pages, 11) << "ten sources, and the waiting one met again at the end";
  EXPECT_EQ(testing::documents(db_), documents);
  EXPECT_EQ(testing::journal(db_), journal);

  // Each page cut by an interrupted statement, then resumed.
  for (int eighth = 1; eighth < 8; ++eighth) {
    restart();
    int64_t stepped = 0;
    db_.set_progress_handler(10, [&] { return (stepped += 10) > steps_of_page * eighth / 8; });
    ASSERT_FALSE(reconcile(db_, 100, std::nullopt)) << eighth << "/8";
    db_.clear_progress_handler();
    const auto resumed = reconcile(db_, 100, std::nullopt);
    ASSERT_TRUE(resumed) << resumed.error().debug_string();
    EXPECT_EQ(testing::documents(db_), documents) << "cut at " << eighth << "/8";
    EXPECT_EQ(testing::journal(db_), journal) << "cut at " << eighth << "/8";
  }
}

TEST_F(ReconcileTest, ASourceThatFailsEveryTimeNeverKeepsTheOthersWaiting) {
  add_world(db_);
  run(db_, "DELETE FROM search_document_invalidations WHERE source_table = 'people' AND source_id = '1'");
  const std::vector<std::string> others = testing::queue(db_);
  const SourceRef failing = SourceRef::of(SourceRef::Person, 2);
  ASSERT_EQ(others.front(), "people/2");
  testing::refuse_writes_of(db_, failing);

  EXPECT_FALSE(reconcile(db_, 10, std::nullopt)) << "the error is reported";
  EXPECT_EQ(testing::queue(db_).back(), "people/2");
  EXPECT_FALSE(reconcile(db_, 10, std::nullopt)) << "met again at the end of the next page";
  EXPECT_EQ(testing::queue(db_), std::vector<std::string>{"people/2"});
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM search_documents"), static_cast<int64_t>(others.size()) - 1);
}

}  // namespace
}  // namespace ombrix_memory::search_documents
