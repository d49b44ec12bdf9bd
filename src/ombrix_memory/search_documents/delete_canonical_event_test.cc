#include "ombrix_memory/search_documents/delete_canonical_event.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ombrix_memory/testing/migrated_memory.h"

namespace ombrix_memory::search_documents {
namespace {

using testing::column_texts;
using testing::run;
using testing::scalar_int;
using testing::scalar_text;

class DeleteCanonicalEventTest : public testing::MigratedMemoryTest {
 protected:
  int64_t add_event(int64_t ts = 5'000) {
    run(db_,
        "INSERT INTO event_log (ts, source, kind, content, content_hash, last_seen_at) "
        "VALUES (?1, 'capture', 'text', 'captured', 'hash', ?1)",
        ts);
    return db_.last_insert_rowid();
  }

  void pin_in_running_cycle(int64_t event) {
    run(db_,
        "INSERT OR IGNORE INTO dream_cycles (cycle_id, input_from_ts, input_to_ts, status, batch_stage, "
        "snapshot_max_arrival_seq, created_at, updated_at) VALUES ('c1', 0, 10000, 'running', 'pending', 0, 1, 1)");
    run(db_,
        "INSERT INTO dream_cycle_inputs (cycle_id, arrival_seq, event_id, event_ts, source, content) "
        "VALUES ('c1', ?1, ?1, 5000, 'capture', 'captured')",
        event);
  }

  // A projected document of `source_table`/`source_id` that cites `event`.
  void add_citing_document(const std::string& kind, const std::string& source_table, int64_t source_id,
                           int64_t source_updated_at_ms, int64_t event) {
    run(db_,
        "INSERT INTO search_documents (document_kind, source_table, source_id, title, body, confidence, "
        "generation_kind, content_digest, source_updated_at_ms, last_projected_at_ms, created_at_ms, updated_at_ms) "
        "VALUES (?1, ?2, ?3, 'Title', 'body', 0.5, 'canonical', 'd', ?4, 1, 1, 1)",
        kind, source_table, std::to_string(source_id), source_updated_at_ms);
    run(db_, "INSERT INTO search_document_provenance (document_id, evidence_kind, event_id) VALUES (?1, 'event', ?2)",
        db_.last_insert_rowid(), event);
  }

  // "kind required time" of the journal row of one source.
  std::string journal_row(const std::string& source_table, int64_t source_id) {
    return scalar_text(db_,
                       "SELECT invalidation_kind || ' ' || required_owner_updated_after_ms || ' ' || invalidated_at_ms "
                       "FROM search_document_invalidations WHERE source_table = ?1 AND source_id = ?2",
                       source_table, std::to_string(source_id));
  }

  int64_t database_now_ms() { return scalar_int(db_, "SELECT CAST(strftime('%s', 'now') AS INTEGER) * 1000"); }

  bool delete_and_commit(int64_t event) {
    run(db_, "BEGIN");
    auto deleted = delete_canonical_event_in(db_, event);
    EXPECT_TRUE(deleted) << deleted.error().to_string();
    run(db_, "COMMIT");
    return deleted.value_or(false);
  }
};

TEST_F(DeleteCanonicalEventTest, MissingEventChangesNothing) {
  const int64_t kept = add_event();
  pin_in_running_cycle(kept);
  EXPECT_FALSE(delete_and_commit(kept + 1));
  EXPECT_EQ(scalar_text(db_, "SELECT disposition FROM dream_cycle_inputs WHERE event_id = ?1", kept), "active");
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM event_log"), 1);
}

TEST_F(DeleteCanonicalEventTest, ReleasesDreamPinsAndRemovesEverythingThatPointsAtTheEvent) {
  const int64_t event = add_event();
  const int64_t other = add_event();
  pin_in_running_cycle(event);
  run(db_,
      "INSERT INTO state_provenance (state_table, state_id, event_id) VALUES ('people', 1, ?1)", event);
  run(db_,
      "INSERT INTO screen_frames (created_at_ms, event_id, width, height, mime, bytes) "
      "VALUES (1, ?1, 1, 1, 'image/jpeg', X'00')",
      event);
  run(db_,
      "INSERT INTO screen_frames (created_at_ms, event_id, accessibility_event_id, screen_text_event_id, width, "
      "height, mime, bytes) VALUES (2, ?2, ?1, ?1, 1, 1, 'image/jpeg', X'00')",
      event, other);
  run(db_, "INSERT INTO event_vec (rowid, embedding) VALUES (?1, zeroblob(1536))", event);
  run(db_, "INSERT INTO cold_embeddings (event_id, partition, scale, dim, codes) VALUES (?1, 0, 1.0, 384, X'00')", event);

  EXPECT_TRUE(delete_and_commit(event));
  EXPECT_EQ(scalar_text(db_, "SELECT disposition || '/' || coalesce(content, 'null') FROM dream_cycle_inputs"),
            "deleted_explicit/null");
  EXPECT_EQ(column_texts(db_, "SELECT id FROM event_log"), std::vector<std::string>{std::to_string(other)});
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM state_provenance"), 0);
  // Neither link outlives the event: an id SQLite hands out again must never
  // make the frame name somebody else's capture.
  EXPECT_EQ(column_texts(db_, "SELECT coalesce(accessibility_event_id, 'null') || '/' || "
                              "coalesce(screen_text_event_id, 'null') FROM screen_frames"),
            std::vector<std::string>{"null/null"});
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM event_vec"), 0);
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM cold_embeddings"), 0);
}

TEST_F(DeleteCanonicalEventTest, WithholdsDocumentsThatCitedTheEvent) {
  const int64_t event = add_event(7'000);
  run(db_,
      "INSERT INTO search_documents (document_kind, source_table, source_id, title, body, confidence, "
      "generation_kind, content_digest, source_updated_at_ms, last_projected_at_ms, created_at_ms, updated_at_ms) "
      "VALUES ('lesson', 'lessons', '9', 'Lesson', 'body', 0.5, 'canonical', 'd', 4000, 1, 1, 1)");
  const int64_t document = db_.last_insert_rowid();
  run(db_, "INSERT INTO search_document_provenance (document_id, evidence_kind, event_id) VALUES (?1, 'event', ?2)",
      document, event);
  run(db_,
      "INSERT INTO search_document_invalidations (source_table, source_id, invalidation_kind, invalidated_at_ms) "
      "VALUES ('lessons', '9', 'source_changed', 1)");
  const int64_t pending = db_.last_insert_rowid();

  EXPECT_TRUE(delete_and_commit(event));
  EXPECT_EQ(scalar_text(db_,
                        "SELECT invalidation_kind || ' ' || required_owner_updated_after_ms || ' ' || "
                        "invalidated_at_ms FROM search_document_invalidations WHERE source_table = 'lessons'"),
            "evidence_deleted 4000 7000");
  EXPECT_NE(scalar_int(db_, "SELECT id FROM search_document_invalidations WHERE source_table = 'lessons'"), pending);
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM search_document_provenance"), 0);
}

TEST_F(DeleteCanonicalEventTest, AStateOwnerEndsWithItsOwnChangeTimeAndTheTimeOfDeletion) {
  const int64_t event = add_event(7'000);
  run(db_,
      "INSERT INTO people (id, display_name, confidence, created_at, updated_at, last_evidence_at) "
      "VALUES (3, 'Ada', 0.9, 1, 2500, 1)");
  add_citing_document("person", "people", 3, 2'000, event);
  run(db_, "INSERT INTO state_provenance (state_table, state_id, event_id) VALUES ('people', 3, ?1)", event);

  const int64_t before = database_now_ms();
  EXPECT_TRUE(delete_and_commit(event));
  const int64_t after = database_now_ms();
  const std::string row = journal_row("people", 3);
  EXPECT_TRUE(row.starts_with("evidence_deleted 2500 ")) << row;
  const int64_t at = std::stoll(row.substr(row.rfind(' ') + 1));
  EXPECT_GE(at, before);
  EXPECT_LE(at, after);
}

TEST_F(DeleteCanonicalEventTest, AThreadEndsWithItsOwnChangeTimeAndTheEventTime) {
  run(db_,
      "INSERT INTO threads (id, thread_key, source, first_activity_at, last_activity_at, confidence, created_at, "
      "updated_at) VALUES (4, 'mail:thread-4', 'mail', 1, 1, 0.5, 1, 3300)");
  run(db_,
      "INSERT INTO event_log (ts, source, kind, content, content_hash, last_seen_at, thread_key) "
      "VALUES (7000, 'mail', 'text', 'in a thread', 'hash', 7000, 'mail:thread-4')");
  const int64_t event = db_.last_insert_rowid();
  run(db_, "UPDATE threads SET updated_at = 3300 WHERE id = 4");
  add_citing_document("thread_summary", "threads", 4, 1'000, event);

  EXPECT_TRUE(delete_and_commit(event));
  EXPECT_EQ(journal_row("threads", 4), "evidence_deleted 3300 7000");
}

// Withholding citing documents is best effort, unless its failure took the
// caller's transaction with it: the rest must then not run in autocommit.
TEST_F(DeleteCanonicalEventTest, AFailedWithholdingIsIgnoredUnlessItEndedTheTransaction) {
  struct Case {
    const char* raise;
    int64_t lesson;
    bool deleted;
  };
  for (const Case c : {Case{"ABORT", 1, true}, Case{"ROLLBACK", 2, false}}) {
    SCOPED_TRACE(c.raise);
    const int64_t event = add_event(7'000);
    add_citing_document("lesson", "lessons", c.lesson, 4'000, event);
    run(db_, std::string("CREATE TEMP TRIGGER refuse_journal BEFORE INSERT ON search_document_invalidations "
                         "WHEN new.source_table = 'lessons' BEGIN SELECT RAISE(") +
                 c.raise + ", 'journal refused'); END");

    run(db_, "BEGIN");
    auto deleted = delete_canonical_event_in(db_, event);
    if (!db_.is_autocommit()) run(db_, "COMMIT");
    run(db_, "DROP TRIGGER temp.refuse_journal");

    EXPECT_EQ(deleted.has_value(), c.deleted);
    EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM event_log WHERE id = ?1", event), c.deleted ? 0 : 1);
  }
}

}  // namespace
}  // namespace ombrix_memory::search_documents
