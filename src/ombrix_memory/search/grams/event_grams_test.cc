// The gram index over the capture log on a real migrated memory: the row each
// event gets, what updates and deletes do to it, and the maintenance that
// catches up from the pending queue and the back-fill cursor in batches. The
// maintenance runs on a manual clock, so its budget runs out exactly when a
// test moves the time.
#include "ombrix_memory/search/grams/event_grams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ombrix_base/testing/manual_clock.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_memory::search::grams {
namespace {

using ombrix_base::testing::ManualClock;
using sqlite::Connection;
using testing::run;
using testing::scalar_int;
using testing::scalar_optional_text;
using testing::scalar_text;

constexpr std::chrono::milliseconds kGenerous{std::chrono::hours(1)};
constexpr std::chrono::milliseconds kNone{0};

// A host that admits the ids it lists, answering the way the source filter
// does for the predicate this module passes; asking about an id of `failing` fails.
AdmittedEventIds host_admitting(std::set<int64_t> ids, std::set<int64_t> failing = {}) {
  return [ids = std::move(ids), failing = std::move(failing)](
             Connection&, std::string_view predicate, int64_t event_id,
             int64_t limit) -> std::expected<std::vector<int64_t>, std::string> {
    if (failing.contains(event_id)) return std::unexpected("private source path");
    EXPECT_EQ(predicate, "e.id=?1");
    EXPECT_EQ(limit, 1);
    if (!ids.contains(event_id)) return std::vector<int64_t>{};
    return std::vector<int64_t>{event_id};
  };
}

// `host`, taking `each` of the clock's time to answer.
AdmittedEventIds slow(AdmittedEventIds host, const ManualClock& clock, std::chrono::milliseconds each) {
  return [host = std::move(host), &clock, each](Connection& db, std::string_view predicate, int64_t event_id,
                                                int64_t limit) {
    clock.advance(each);
    return host(db, predicate, event_id, limit);
  };
}

class EventGrams : public testing::MigratedMemoryTest {
 protected:
  int64_t add_event(const std::string& content, std::optional<std::string> title = std::nullopt) {
    run(db_,
        "INSERT INTO event_log (ts, source, kind, window_title, content, content_hash, last_seen_at) "
        "VALUES (1000, 'capture', 'text', ?1, ?2, '0123456789abcdef', 1000)",
        title, content);
    return db_.last_insert_rowid();
  }

  // Events that predate the gram index: in the log, neither indexed nor queued.
  void add_unindexed_events(int count) {
    run(db_, "BEGIN");
    for (int i = 0; i < count; ++i) add_event("会議 " + std::to_string(i));
    run(db_, "DELETE FROM event_grams_pending");
    run(db_, "COMMIT");
  }

  // The gram text of an event, nullopt when it has no row.
  std::optional<std::string> grams_of(int64_t id) {
    return scalar_optional_text(db_, "SELECT (SELECT grams FROM event_grams_fts WHERE rowid = ?1)", id);
  }
  bool pending(int64_t id) {
    return scalar_int(db_, "SELECT COUNT(*) FROM event_grams_pending WHERE event_id = ?1", id) > 0;
  }
  int64_t count(const char* sql) { return scalar_int(db_, sql); }
  int64_t backfill_cursor() { return count("SELECT next_event_id FROM event_grams_backfill WHERE id = 1"); }

  // Every row the connection changes from now on takes a millisecond of the clock's time.
  void make_writes_take_time() {
    db_.set_update_hook([this](Connection::RowChange, std::string_view, std::string_view) {
      clock_.advance(std::chrono::milliseconds(1));
    });
  }

  GramMaintenance maintain(std::chrono::milliseconds budget) {
    auto result = maintain_gram_index(db_, clock_, budget);
    EXPECT_TRUE(result) << result.error().to_string();
    return result.value_or(GramMaintenance{});
  }

  GramMaintenance maintain_filtered(const AdmittedEventIds& admitted) {
    auto result = maintain_gram_index_with_filter(db_, clock_, admitted);
    EXPECT_TRUE(result) << result.error().to_string();
    return result.value_or(GramMaintenance{});
  }
  int64_t pending_cursor() {
    return scalar_int(db_, "SELECT COALESCE((SELECT value FROM memory_markers WHERE key = ?1), -1)",
                      kPendingCursorMarker);
  }

  ManualClock clock_;
};

TEST_F(EventGrams, TablesArePresentAfterMigration) { EXPECT_EQ(table_present(db_), true); }

TEST_F(EventGrams, IndexingWritesTheEventsGramsAndDequeuesIt) {
  const struct {
    std::optional<std::string> title;
    std::string content;
    std::optional<std::string> row;
  } cases[] = {
      {std::nullopt, "会議室", "会議 議室"},
      {"AI 会議", "東京 会議 AI", "ai 会議 東京"},
      {"UI review", "notes from the AI sync", "ai ui"},
      {"Weekly planning", "Nothing short or CJK here", std::nullopt},
      {std::nullopt, "", std::nullopt},
  };
  for (const auto& c : cases) {
    const int64_t id = add_event(c.content, c.title);
    EXPECT_TRUE(pending(id)) << c.content;
    std::optional<std::string_view> title;
    if (c.title) title = *c.title;
    ASSERT_TRUE(index_event_grams(db_, id, title, c.content)) << c.content;
    EXPECT_EQ(grams_of(id), c.row) << c.content;
    EXPECT_FALSE(pending(id)) << c.content;
  }
}

TEST_F(EventGrams, GramRowsAnswerShortWordMatches) {
  const int64_t meeting = add_event("東京で会議");
  const int64_t latin = add_event("Q3 roadmap with AI");
  ASSERT_TRUE(maintain(kGenerous).backfill_done);
  const struct {
    const char* query;
    int64_t event;
  } cases[] = {{"会議", meeting}, {"東京", meeting}, {"ai", latin}};
  for (const auto& c : cases) {
    EXPECT_EQ(scalar_int(db_, "SELECT rowid FROM event_grams_fts WHERE event_grams_fts MATCH ?1", c.query), c.event)
        << c.query;
  }
}

TEST_F(EventGrams, WritingReplacesTheRowAndEmptyTextDropsIt) {
  const int64_t id = add_event("会議");
  ASSERT_TRUE(write_event_grams(db_, id, "会議"));
  ASSERT_TRUE(write_event_grams(db_, id, "東京"));
  EXPECT_EQ(grams_of(id), "東京");
  ASSERT_TRUE(write_event_grams(db_, id, ""));
  EXPECT_EQ(grams_of(id), std::nullopt);
  EXPECT_EQ(count("SELECT COUNT(*) FROM event_grams_fts"), 0);
}

TEST_F(EventGrams, UpdatesOfTextRequeueAndTouchesKeepTheRow) {
  const struct {
    const char* update;
    bool row_kept;
  } cases[] = {
      {"UPDATE event_log SET dwell_ms = 5000 WHERE id = ?1", true},
      {"UPDATE event_log SET last_seen_at = 2000 WHERE id = ?1", true},
      {"UPDATE event_log SET content = '東京タワー' WHERE id = ?1", false},
      {"UPDATE event_log SET window_title = '議事録' WHERE id = ?1", false},
  };
  for (const auto& c : cases) {
    const int64_t id = add_event("会議室");
    ASSERT_TRUE(maintain(kGenerous).backfill_done);
    ASSERT_EQ(grams_of(id), "会議 議室");
    run(db_, c.update, id);
    EXPECT_EQ(grams_of(id).has_value(), c.row_kept) << c.update;
    EXPECT_EQ(pending(id), !c.row_kept) << c.update;
  }
}

TEST_F(EventGrams, ContentChangeIsReindexedByMaintenance) {
  const int64_t id = add_event("会議室");
  maintain(kGenerous);
  run(db_, "UPDATE event_log SET content = '東京' WHERE id = ?1", id);
  EXPECT_EQ(maintain(kGenerous), (GramMaintenance{1, 0, true}));
  EXPECT_EQ(grams_of(id), "東京");
}

TEST_F(EventGrams, DeletingAnEventRemovesItsRowAndPendingEntry) {
  const int64_t indexed = add_event("会議室");
  maintain(kGenerous);
  const int64_t queued = add_event("東京");
  run(db_, "DELETE FROM event_log WHERE id IN (?1, ?2)", indexed, queued);
  EXPECT_EQ(count("SELECT COUNT(*) FROM event_grams_fts"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM event_grams_pending"), 0);
}

TEST_F(EventGrams, MaintenanceDrainsPendingThenReportsBackfillDone) {
  run(db_, "BEGIN");
  for (int i = 0; i < 600; ++i) add_event("会議 " + std::to_string(i));
  run(db_, "COMMIT");
  EXPECT_EQ(maintain(kGenerous), (GramMaintenance{600, 0, true}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM event_grams_fts"), 600);
  EXPECT_EQ(count("SELECT COUNT(*) FROM event_grams_pending"), 0);
}

TEST_F(EventGrams, PendingBatchesRunNewestFirstAndAFailedBatchRollsBackAlone) {
  run(db_, "BEGIN");
  for (int i = 0; i < 600; ++i) add_event("会議 " + std::to_string(i));
  run(db_, "COMMIT");
  // Fails the third batch (ids 88 down to 1) once it reaches the oldest event.
  run(db_,
      "CREATE TRIGGER fail_oldest AFTER DELETE ON event_grams_pending WHEN old.event_id = 1 "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto failed = maintain_gram_index(db_, clock_, kGenerous);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().to_string().find("refused"), std::string::npos);
  EXPECT_EQ(count("SELECT COUNT(*) FROM event_grams_fts"), 512);
  EXPECT_EQ(count("SELECT MIN(rowid) FROM event_grams_fts"), 89);
  EXPECT_EQ(count("SELECT COUNT(*) FROM event_grams_pending"), 88);
  EXPECT_EQ(count("SELECT MAX(event_id) FROM event_grams_pending"), 88);
}

TEST_F(EventGrams, BackfillWalksDownInFullBatches) {
  add_unindexed_events(300);
  run(db_, "UPDATE event_grams_backfill SET next_event_id = 300");
  // Fails the batch that would finish the walk, so the cursor left by the first one shows.
  run(db_,
      "CREATE TRIGGER fail_finish AFTER UPDATE ON event_grams_backfill WHEN new.next_event_id = 0 "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto failed = maintain_gram_index(db_, clock_, kGenerous);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().to_string().find("refused"), std::string::npos);
  EXPECT_EQ(backfill_cursor(), 44);
  EXPECT_EQ(count("SELECT COUNT(*) FROM event_grams_fts"), 256);
  EXPECT_EQ(count("SELECT MIN(rowid) FROM event_grams_fts"), 45);
}

TEST_F(EventGrams, BackfillFinishesAfterPendingAndStaysDone) {
  add_unindexed_events(300);
  run(db_, "UPDATE event_grams_backfill SET next_event_id = 300");
  const int64_t fresh = add_event("東京");
  EXPECT_EQ(maintain(kGenerous), (GramMaintenance{1, 300, true}));
  EXPECT_EQ(backfill_cursor(), 0);
  EXPECT_EQ(grams_of(fresh), "東京");
  EXPECT_EQ(count("SELECT COUNT(*) FROM event_grams_fts"), 301);
  EXPECT_EQ(maintain(kNone), (GramMaintenance{0, 0, true}));
}

TEST_F(EventGrams, ShortBackfillBatchSetsTheCursorToZero) {
  add_unindexed_events(10);
  run(db_, "UPDATE event_grams_backfill SET next_event_id = 10");
  EXPECT_EQ(maintain(kGenerous), (GramMaintenance{0, 10, true}));
  EXPECT_EQ(backfill_cursor(), 0);
  EXPECT_EQ(maintain(kGenerous), (GramMaintenance{0, 0, true}));
}

TEST_F(EventGrams, ExhaustedBudgetLeavesWorkForTheNextRun) {
  add_unindexed_events(10);
  run(db_, "UPDATE event_grams_backfill SET next_event_id = 10");
  const int64_t fresh = add_event("東京");
  EXPECT_EQ(maintain(kNone), (GramMaintenance{0, 0, false}));
  EXPECT_TRUE(pending(fresh));
  EXPECT_EQ(backfill_cursor(), 10);
}

// The budget is read between batches: a batch that outlasts it still
// finishes, and the next run goes on where it stopped.
TEST_F(EventGrams, BudgetSpentByABatchEndsTheRunAfterIt) {
  const struct {
    const char* work;
    int pending;
    int unindexed;
    std::vector<GramMaintenance> runs;
  } cases[] = {
      {"pending", 600, 0, {{256, 0, true}, {256, 0, true}, {88, 0, true}}},
      {"back-fill", 0, 600, {{0, 256, false}, {0, 256, false}, {0, 88, true}}},
  };
  make_writes_take_time();
  for (const auto& c : cases) {
    run(db_, "DELETE FROM event_log");
    add_unindexed_events(c.unindexed);
    run(db_, "UPDATE event_grams_backfill SET next_event_id = (SELECT COALESCE(MAX(id), 0) FROM event_log)");
    run(db_, "BEGIN");
    for (int i = 0; i < c.pending; ++i) add_event("東京 " + std::to_string(i));
    run(db_, "COMMIT");
    for (const GramMaintenance& expected : c.runs) {
      EXPECT_EQ(maintain(std::chrono::milliseconds(1)), expected) << c.work;
    }
  }
}

TEST_F(EventGrams, MissingBackfillRowCountsAsDone) {
  run(db_, "DELETE FROM event_grams_backfill");
  EXPECT_EQ(maintain(kNone), (GramMaintenance{0, 0, true}));
}

TEST_F(EventGrams, PendingIdWithoutEventIsDropped) {
  run(db_, "INSERT INTO event_grams_pending (event_id) VALUES (999)");
  EXPECT_EQ(maintain(kGenerous), (GramMaintenance{1, 0, true}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM event_grams_pending"), 0);
  EXPECT_EQ(grams_of(999), std::nullopt);
}

TEST_F(EventGrams, PageIdsBindsTheValueAndThePageSize) {
  add_unindexed_events(300);
  const struct {
    const char* select;
    int64_t value;
    std::vector<int64_t> first;
    size_t size;
  } cases[] = {
      {"SELECT id FROM event_log WHERE id > ?1 ORDER BY id LIMIT ?2", 40, {41, 42}, 256},
      {"SELECT id FROM event_log WHERE id > ?1 ORDER BY id DESC", 297, {300, 299}, 3},
      {"SELECT id FROM event_log WHERE id > ?1", 300, {}, 0},
  };
  for (const auto& c : cases) {
    auto ids = page_ids(db_, c.select, c.value);
    ASSERT_TRUE(ids) << c.select;
    EXPECT_EQ(ids->size(), c.size) << c.select;
    EXPECT_EQ(std::vector<int64_t>(ids->begin(), ids->begin() + std::min(ids->size(), c.first.size())), c.first)
        << c.select;
  }
}

TEST_F(EventGrams, IndexAdmittedWritesOnlyWhatTheHostAdmits) {
  const int64_t id = add_event("会議室");
  const struct {
    std::set<int64_t> admits;
    bool indexed;
    std::optional<std::string> row;
  } cases[] = {
      {{}, false, std::nullopt},
      {{id + 1}, false, std::nullopt},
      {{id}, true, "会議 議室"},
  };
  for (const auto& c : cases) {
    auto done = index_admitted(db_, id, host_admitting(c.admits));
    ASSERT_TRUE(done) << done.error().to_string();
    EXPECT_EQ(*done, c.indexed);
    EXPECT_EQ(grams_of(id), c.row);
    EXPECT_EQ(pending(id), !c.indexed);
  }
}

TEST_F(EventGrams, IndexAdmittedFailsForAFailingFilterOrAMissingEvent) {
  const int64_t id = add_event("会議室");
  auto failed = index_admitted(db_, id, host_admitting({id}, {id}));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().to_string().find("private source path"), std::string::npos);
  auto missing = index_admitted(db_, 999, host_admitting({999}));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), sqlite::SqliteErrorKind::QueryReturnedNoRows);
}

TEST_F(EventGrams, FilteredRunLeavesRefusedEventsPendingAndCyclesItsCursor) {
  const int64_t first = add_event("会議室");
  const int64_t refused = add_event("東京");
  const int64_t last = add_event("AI 会議");
  const auto host = host_admitting({first, last});
  const struct {
    GramMaintenance result;
    int64_t cursor;
  } runs[] = {
      {{2, 0, true}, last},     // indexes the admitted ones, passes the refused one
      {{0, 0, true}, 0},        // nothing above the cursor: back to the start
      {{0, 0, true}, refused},  // the refused one is visited again and stays
  };
  for (const auto& r : runs) {
    EXPECT_EQ(maintain_filtered(host), r.result);
    EXPECT_EQ(pending_cursor(), r.cursor);
  }
  EXPECT_EQ(grams_of(first), "会議 議室");
  EXPECT_EQ(grams_of(refused), std::nullopt);
  EXPECT_EQ(grams_of(last), "ai 会議");
  EXPECT_TRUE(pending(refused));
  EXPECT_EQ(count("SELECT COUNT(*) FROM event_grams_pending"), 1);
}

TEST_F(EventGrams, FilteredBackfillQueuesRefusedEvents) {
  add_unindexed_events(5);
  run(db_, "UPDATE event_grams_backfill SET next_event_id = 5");
  EXPECT_EQ(maintain_filtered(host_admitting({1, 3, 5})), (GramMaintenance{0, 5, true}));
  EXPECT_EQ(backfill_cursor(), 0);
  EXPECT_EQ(scalar_text(db_, "SELECT group_concat(rowid) FROM (SELECT rowid FROM event_grams_fts ORDER BY rowid)"),
            "1,3,5");
  EXPECT_EQ(scalar_text(db_, "SELECT group_concat(event_id) FROM (SELECT event_id FROM event_grams_pending ORDER BY 1)"),
            "2,4");
}

TEST_F(EventGrams, FilteredRunWithoutBackfillRowIsDone) {
  run(db_, "DELETE FROM event_grams_backfill");
  EXPECT_EQ(maintain_filtered(host_admitting({})), (GramMaintenance{0, 0, true}));
  EXPECT_EQ(pending_cursor(), 0);
}

// The host's answers take 60 ms each, so a run asks about three events
// before its 150 ms are gone: first the pending ones, then the back-fill.
TEST_F(EventGrams, FilteredRunStopsWhenItsBudgetIsSpent) {
  add_unindexed_events(5);
  run(db_, "UPDATE event_grams_backfill SET next_event_id = 5");
  const int64_t sixth = add_event("東京");
  const int64_t seventh = add_event("会議");
  const auto host = slow(host_admitting({1, 2, 3, 4, 5, sixth, seventh}), clock_, std::chrono::milliseconds(60));
  const struct {
    GramMaintenance result;
    int64_t pending_cursor;
    int64_t backfill_cursor;
  } runs[] = {
      {{2, 1, false}, seventh, 4},
      {{0, 3, false}, 0, 1},
      {{0, 1, true}, 0, 0},
  };
  for (const auto& r : runs) {
    EXPECT_EQ(maintain_filtered(host), r.result);
    EXPECT_EQ(pending_cursor(), r.pending_cursor);
    EXPECT_EQ(backfill_cursor(), r.backfill_cursor);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM event_grams_fts"), 7);
  EXPECT_EQ(count("SELECT COUNT(*) FROM event_grams_pending"), 0);
}

TEST_F(EventGrams, FilteredRunRollsBackWholeOnFailure) {
  const int64_t first = add_event("会議室");
  const int64_t second = add_event("東京");
  EXPECT_FALSE(maintain_gram_index_with_filter(db_, clock_, host_admitting({first}, {second})));
  EXPECT_TRUE(pending(first));
  EXPECT_EQ(grams_of(first), std::nullopt);
  EXPECT_EQ(pending_cursor(), -1);
  EXPECT_TRUE(db_.is_autocommit());
}

TEST(EventGramsWithoutTables, MaintenanceIsANoOp) {
  testing::TempDir dir;
  Connection db = testing::open_encrypted(dir.path() / "memory.db");
  EXPECT_EQ(table_present(db), false);
  const ManualClock clock;
  auto result = maintain_gram_index(db, clock, kGenerous);
  ASSERT_TRUE(result) << result.error().to_string();
  EXPECT_EQ(*result, GramMaintenance{});
  auto filtered = maintain_gram_index_with_filter(db, clock, host_admitting({}));
  ASSERT_TRUE(filtered) << filtered.error().to_string();
  EXPECT_EQ(*filtered, GramMaintenance{});
}

}  // namespace
}  // namespace ombrix_memory::search::grams
