#include "ombrix_memory/search_documents/canonical_event_deletion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ombrix_memory/testing/meeting_rows.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::search_documents {
namespace {

class CanonicalEventDeleteTest : public testing::MeetingMemoryTest {
 protected:
  // Row counts of everything that can hold or point at an event, as one comparable text.
  std::string footprint() {
    return testing::scalar_text(
        db,
        "SELECT (SELECT count(*) FROM event_log) || ' events, ' || "
        "(SELECT count(*) FROM dream_cycle_inputs WHERE disposition = 'active') || ' active inputs, ' || "
        "(SELECT count(*) FROM search_document_provenance) || ' provenance, ' || "
        "(SELECT count(*) FROM state_provenance) || ' state, ' || "
        "(SELECT count(*) FROM screen_frames) || ' frames, ' || "
        "(SELECT count(*) FROM event_vec) || ' warm, ' || "
        "(SELECT count(*) FROM cold_embeddings) || ' cold'");
  }

  // A warm and a cold vector, a frame, a person's provenance and a thread document
  // citing the event; the document's source id is the event id.
  void add_cited_everywhere(int64_t event) {
    testing::run(db, "INSERT INTO event_vec (rowid, embedding) VALUES (?1, ?2)", event,
                 sqlite::Blob(std::vector<uint8_t>(1536, 0)));
    testing::run(db, "INSERT INTO cold_embeddings (event_id, partition, scale, dim, codes) VALUES (?1, 0, 0.0, 1, X'00')",
                 event);
    testing::run(db, "INSERT INTO screen_frames (created_at_ms, event_id, width, height, bytes) VALUES (1, ?1, 1, 1, X'00')",
                 event);
    testing::run(db, "INSERT INTO state_provenance (state_table, state_id, event_id) VALUES ('people', 7, ?1)", event);
    testing::run(db,
                 "INSERT INTO search_documents (document_kind, source_table, source_id, title, body, confidence, "
                 "generation_kind, content_digest, source_updated_at_ms, last_projected_at_ms, created_at_ms, "
                 "updated_at_ms) VALUES ('thread_summary', 'threads', ?1, 't', 'b', 1.0, 'canonical', 'd', 555, 1, 1, 1)",
                 std::to_string(event));
    const int64_t document = db.last_insert_rowid();
    testing::run(db, "INSERT INTO search_document_provenance (document_id, evidence_kind, event_id) VALUES (?1, 'event', ?2)",
                 document, event);
  }
};

TEST_F(CanonicalEventDeleteTest, AMissingEventChangesNothing) {
  const int64_t kept = add_event(std::nullopt, "capture", "text", "kept");
  add_cited_everywhere(kept);
  pin_event(kept);
  const std::string before = footprint();

  auto deleted = delete_canonical_event_in(db, kept + 1);

  ASSERT_TRUE(deleted) << deleted.error().to_string();
  EXPECT_FALSE(*deleted);
  EXPECT_EQ(footprint(), before);
}

TEST_F(CanonicalEventDeleteTest, RemovesAPinnedEventWithEverythingThatPointsAtIt) {
  const int64_t event = add_event(std::nullopt, "capture", "text", "doomed");
  add_cited_everywhere(event);
  pin_event(event);
  const int64_t other = add_event(std::nullopt, "capture", "text", "other");
  add_cited_everywhere(other);

  auto deleted = delete_canonical_event_in(db, event);

  ASSERT_TRUE(deleted) << deleted.error().to_string();
  EXPECT_TRUE(*deleted);
  EXPECT_EQ(footprint(), "1 events, 0 active inputs, 1 provenance, 1 state, 1 frames, 1 warm, 1 cold");
  EXPECT_EQ(testing::scalar_text(db, "SELECT disposition || coalesce(content, '<null>') FROM dream_cycle_inputs"),
            "deleted_explicit<null>");
  EXPECT_EQ(testing::scalar_text(db,
                                 "SELECT invalidation_kind || '|' || required_owner_updated_after_ms || '|' || "
                                 "invalidated_at_ms FROM search_document_invalidations "
                                 "WHERE source_table = 'threads' AND source_id = ?1",
                                 std::to_string(event)),
            "evidence_deleted|555|1000");
}

}  // namespace
}  // namespace ombrix_memory::search_documents
