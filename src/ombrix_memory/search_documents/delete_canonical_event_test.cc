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

  bool delete_in_transaction(int64_t event) {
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
  EXPECT_FALSE(delete_in_transaction(kept + 1));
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
      "INSERT INTO screen_frames (created_at_ms, event_id, accessibility_event_id, width, height, mime, bytes) "
      "VALUES (2, ?2, ?1, 1, 1, 'image/jpeg', X'00')",
      event, other);
  run(db_, "INSERT INTO event_vec (rowid, embedding) VALUES (?1, zeroblob(1536))", event);
  run(db_, "INSERT INTO cold_embeddings (event_id, partition, scale, dim, codes) VALUES (?1, 0, 1.0, 384, X'00')", event);

  EXPECT_TRUE(delete_in_transaction(event));
  EXPECT_EQ(scalar_text(db_, "SELECT disposition || '/' || coalesce(content, 'null') FROM dream_cycle_inputs"),
            "deleted_explicit/null");
  EXPECT_EQ(column_texts(db_, "SELECT id FROM event_log"), std::vector<std::string>{std::to_string(other)});
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM state_provenance"), 0);
  EXPECT_EQ(column_texts(db_, "SELECT accessibility_event_id FROM screen_frames"),
            std::vector<std::string>{"<null>"});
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

  EXPECT_TRUE(delete_in_transaction(event));
  EXPECT_EQ(scalar_text(db_,
                        "SELECT invalidation_kind || ' ' || required_owner_updated_after_ms || ' ' || "
                        "invalidated_at_ms FROM search_document_invalidations WHERE source_table = 'lessons'"),
            "evidence_deleted 4000 7000");
  EXPECT_NE(scalar_int(db_, "SELECT id FROM search_document_invalidations WHERE source_table = 'lessons'"), pending);
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM search_document_provenance"), 0);
}

}  // namespace
}  // namespace ombrix_memory::search_documents
