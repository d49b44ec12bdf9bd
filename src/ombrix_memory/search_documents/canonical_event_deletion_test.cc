#include "ombrix_memory/search_documents/canonical_event_deletion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/sql.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_memory::search_documents {
namespace {

using ombrix_memory::testing::run;
using ombrix_memory::testing::scalar_int;
using ombrix_memory::testing::scalar_text;

constexpr int64_t kEventTs = 5'000;

class CanonicalEventDeletion : public ::testing::Test {
 protected:
  CanonicalEventDeletion() : db(ombrix_memory::testing::open_encrypted(dir / "memory.db")) {}
  void SetUp() override { ombrix_memory::testing::migrate_rest(db); }

  int64_t add_event(const std::string& thread_key = "mail:thread-1") {
    run(db,
        "INSERT INTO event_log (ts, source, kind, app_bundle_id, window_title, content, content_hash, last_seen_at, "
        "thread_key) VALUES (?1, 'capture', 'text', 'com.example.mail', 'Inbox', 'the body', '0123456789abcdef', ?1, ?2)",
        kEventTs, thread_key);
    return db.last_insert_rowid();
  }

  // A document of `source_table` row `source_id`, built at `built_at`, citing `event_id`.
  int64_t add_document(const std::string& kind, const std::string& source_table, const std::string& source_id,
                       int64_t built_at, int64_t event_id) {
    run(db,
        "INSERT INTO search_documents (document_kind, source_table, source_id, title, body, confidence, "
        "generation_kind, content_digest, source_updated_at_ms, last_projected_at_ms, created_at_ms, updated_at_ms) "
        "VALUES (?1, ?2, ?3, 'title', 'body', 0.5, 'canonical', 'digest', ?4, 1, 1, 1)",
        kind, source_table, source_id, built_at);
    const int64_t document = db.last_insert_rowid();
    run(db, "INSERT INTO search_document_provenance (document_id, evidence_kind, event_id) VALUES (?1, 'event', ?2)",
        document, event_id);
    return document;
  }

  bool deleted(int64_t event_id) {
    auto result = delete_canonical_event_in(db, event_id);
    EXPECT_TRUE(result) << result.error().to_string();
    return result.value_or(false);
  }

  std::string journal_row(const std::string& source_table, const std::string& source_id) {
    return scalar_text(db,
                       "SELECT concat_ws('|', invalidation_kind, required_owner_updated_after_ms, invalidated_at_ms) "
                       "FROM search_document_invalidations WHERE source_table = ?1 AND source_id = ?2",
                       source_table, source_id);
  }

  ombrix_memory::testing::TempDir dir;
  sqlite::Connection db;
};

TEST_F(CanonicalEventDeletion, AMissingEventChangesNothing) {
  const int64_t event = add_event();
  run(db,
      "INSERT INTO dream_cycles (cycle_id, input_from_ts, input_to_ts, status, batch_stage, snapshot_max_arrival_seq, "
      "created_at, updated_at) VALUES ('cycle-1', 0, 10000, 'running', 'local', 1, 1, 1)");
  run(db,
      "INSERT INTO dream_cycle_inputs (cycle_id, arrival_seq, event_id, event_ts, source, content) "
      "VALUES ('cycle-1', 1, ?1, ?2, 'capture', 'frozen')",
      event + 1, kEventTs);
  const int64_t before = scalar_int(db, "SELECT total_changes()");
  run(db, "BEGIN");
  EXPECT_FALSE(deleted(event + 1));
  run(db, "COMMIT");
  EXPECT_EQ(scalar_int(db, "SELECT total_changes()"), before);
}

TEST_F(CanonicalEventDeletion, TombstonesThePinningInputOfARunningCycleSoTheEventCanGo) {
  const int64_t event = add_event();
  run(db,
      "INSERT INTO dream_cycles (cycle_id, input_from_ts, input_to_ts, status, batch_stage, snapshot_max_arrival_seq, "
      "created_at, updated_at) VALUES ('cycle-1', 0, 10000, 'running', 'local', 1, 1, 1)");
  run(db,
      "INSERT INTO dream_cycle_inputs (cycle_id, arrival_seq, event_id, event_ts, source, content) "
      "VALUES ('cycle-1', 1, ?1, ?2, 'capture', 'frozen')",
      event, kEventTs);

  run(db, "BEGIN");
  EXPECT_TRUE(deleted(event));
  run(db, "COMMIT");
  EXPECT_EQ(scalar_text(db, "SELECT concat_ws('|', disposition, ifnull(content, 'null')) FROM dream_cycle_inputs"),
            "deleted_explicit|null");
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM event_log"), 0);
}

TEST_F(CanonicalEventDeletion, WithholdsEveryCitingDocumentWithTheOwnersLatestChangeTime) {
  const int64_t event = add_event();
  run(db,
      "INSERT INTO people (id, display_name, confidence, created_at, updated_at, last_evidence_at) "
      "VALUES (3, 'Ada', 0.5, 1, 700, 1)");
  run(db, "INSERT INTO state_provenance (state_table, state_id, event_id) VALUES ('people', 3, ?1)", event);
  add_document("person", "people", "3", 650, event);
  run(db,
      "INSERT INTO threads (id, thread_key, source, first_activity_at, last_activity_at, confidence, created_at, "
      "updated_at) VALUES (8, 'mail:thread-1', 'capture', 1, 1, 0.5, 1, 900)");
  add_document("thread_summary", "threads", "8", 850, event);
  add_document("project", "projects", "4", 333, event);
  add_document("period_summary", "period_summaries", "1", 222, event);
  run(db,
      "INSERT INTO search_document_invalidations (source_table, source_id, invalidation_kind, invalidated_at_ms) "
      "VALUES ('projects', '4', 'source_changed', 1)");
  const int64_t pending_id = db.last_insert_rowid();
  run(db,
      "INSERT INTO search_document_invalidations (source_table, source_id, invalidation_kind, invalidated_at_ms) "
      "VALUES ('commitments', '99', 'source_changed', 1)");

  run(db, "BEGIN");
  EXPECT_TRUE(deleted(event));
  run(db, "COMMIT");

  // The state owner's row comes from the state provenance trigger, the thread's from the event's own trigger.
  const int64_t now_ms = scalar_int(db, "SELECT unixepoch() * 1000");
  const std::string person = journal_row("people", "3");
  EXPECT_EQ(person.substr(0, person.rfind('|')), "evidence_deleted|700");
  EXPECT_NEAR(std::stoll(person.substr(person.rfind('|') + 1)), now_ms, 5'000);
  EXPECT_EQ(journal_row("threads", "8"), "evidence_deleted|900|5000");
  EXPECT_EQ(journal_row("projects", "4"), "evidence_deleted|333|5000");
  EXPECT_GT(scalar_int(db, "SELECT id FROM search_document_invalidations WHERE source_table = 'projects'"),
            scalar_int(db, "SELECT id FROM search_document_invalidations WHERE source_table = 'commitments'"));
  EXPECT_NE(scalar_int(db, "SELECT id FROM search_document_invalidations WHERE source_table = 'projects'"), pending_id);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM search_document_provenance"), 0);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM state_provenance"), 0);
}

TEST_F(CanonicalEventDeletion, RemovesFramesVectorsAndEmbeddingsAndUnlinksAccessibilityFrames) {
  const int64_t event = add_event();
  run(db,
      "INSERT INTO screen_frames (id, created_at_ms, event_id, width, height, bytes) VALUES (1, 1, ?1, 1, 1, x'ff')",
      event);
  run(db,
      "INSERT INTO screen_frames (id, created_at_ms, accessibility_event_id, width, height, bytes) "
      "VALUES (2, 1, ?1, 1, 1, x'ff')",
      event);
  const std::vector<uint8_t> embedding(384 * 4, 0);
  run(db, "INSERT INTO event_vec (rowid, embedding) VALUES (?1, ?2)", event, sqlite::Blob(embedding));
  run(db, "INSERT INTO cold_embeddings (event_id, partition, scale, dim, codes) VALUES (?1, 0, 1.0, 384, x'00')",
      event);

  run(db, "BEGIN");
  EXPECT_TRUE(deleted(event));
  run(db, "COMMIT");
  EXPECT_EQ(scalar_text(db, "SELECT group_concat(concat_ws(':', id, ifnull(accessibility_event_id, 'null'))) "
                            "FROM screen_frames"),
            "2:null");
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM event_vec"), 0);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM cold_embeddings"), 0);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM screen_frame_sizes"), 1);
}

TEST_F(CanonicalEventDeletion, AFailureLeavesTheRollbackToTheCaller) {
  const int64_t event = add_event();
  run(db,
      "INSERT INTO dream_cycles (cycle_id, input_from_ts, input_to_ts, status, batch_stage, snapshot_max_arrival_seq, "
      "created_at, updated_at) VALUES ('cycle-1', 0, 10000, 'running', 'local', 1, 1, 1)");
  run(db,
      "INSERT INTO dream_cycle_inputs (cycle_id, arrival_seq, event_id, event_ts, source, content) "
      "VALUES ('cycle-1', 1, ?1, ?2, 'capture', 'frozen')",
      event, kEventTs);
  run(db, "CREATE TEMP TRIGGER refuse_cold BEFORE DELETE ON cold_embeddings BEGIN SELECT RAISE(ABORT, 'no'); END");
  run(db, "INSERT INTO cold_embeddings (event_id, partition, scale, dim, codes) VALUES (?1, 0, 1.0, 384, x'00')",
      event);

  run(db, "BEGIN");
  EXPECT_FALSE(delete_canonical_event_in(db, event));
  run(db, "ROLLBACK");
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM event_log"), 1);
  EXPECT_EQ(scalar_text(db, "SELECT disposition FROM dream_cycle_inputs"), "active");
}

}  // namespace
}  // namespace ombrix_memory::search_documents
