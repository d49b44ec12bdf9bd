// What the database does around the event log's writes: derived tables follow
// a body rewrite, a dream cycle's pin refuses it, and deletions cascade.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <tuple>

#include "ombrix_memory/event_log/content_hash.h"
#include "ombrix_memory/event_log/write.h"
#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::event_log {
namespace {

using testing::run;
using testing::scalar_int;
using testing::scalar_text;

constexpr std::string_view kPinMessage = "event pinned by unfinished Dream cycle";

int64_t insert_capture(sqlite::Connection& db, int64_t ts, const std::string& content) {
  const std::string hash = content_hash(content);
  NewEvent event;
  event.ts = ts;
  event.source = "screen_ocr";
  event.kind = "ocr";
  event.app_bundle_id = "com.example.docs";
  event.window_title = "Roadmap - Docs";
  event.content = content;
  event.content_hash = hash;
  auto id = insert_with_thread(db, event, std::nullopt);
  EXPECT_TRUE(id) << id.error().to_string();
  return id.value_or(0);
}

int64_t fts_hits(sqlite::Connection& db, std::string_view query) {
  return scalar_int(db, "SELECT count(*) FROM event_fts WHERE event_fts MATCH ?1", query);
}

TEST(UpdateContentAndHash, ReindexesAndInvalidatesWhatDependsOnTheBody) {
  testing::MigratedMemory memory;
  auto& db = memory.db();
  run(db,
      "INSERT INTO period_summaries (level, period_start_ms, period_end_ms, title, content, generation_mode, "
      "generation_model, generated, content_digest, is_dirty, generated_at_ms, created_at_ms, updated_at_ms) "
      "VALUES ('hour', 0, 3600000, 'hour summary', 'text', 'extractive', NULL, 0, 'd', 0, 1, 1, 1)");
  const int64_t event = insert_capture(db, 1'000, "roadmap draft one");
  run(db,
      "INSERT INTO brief_generation (date, input_from_ts, input_to_ts, output_language, sources_json, state, "
      "created_at, updated_at) VALUES ('2026-01-01', 0, 3600000, 'en', json_array(json_array(?1, 'd')), 'pending', 1, "
      "1)",
      event);
  run(db, "UPDATE period_summaries SET is_dirty = 0");
  run(db, "DELETE FROM search_document_invalidations");
  run(db, "DELETE FROM memory_markers");
  ASSERT_EQ(scalar_int(db, "SELECT count(*) FROM event_grams_pending"), 0);

  auto changed = update_content_and_hash(db, event, "roadmap \u200bfinal two", content_hash("roadmap \u200bfinal two"));
  ASSERT_TRUE(changed) << changed.error().to_string();
  EXPECT_TRUE(*changed);
  EXPECT_EQ(scalar_text(db, "SELECT content FROM event_log WHERE id = ?1", event), "roadmap final two");
  EXPECT_EQ(scalar_text(db, "SELECT content_hash FROM event_log WHERE id = ?1", event),
            content_hash("roadmap final two"));
  EXPECT_EQ(fts_hits(db, "draft"), 0);
  EXPECT_EQ(fts_hits(db, "final"), 1);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM event_grams_pending WHERE event_id = ?1", event), 1);
  EXPECT_EQ(scalar_int(db, "SELECT is_dirty FROM period_summaries"), 1);
  EXPECT_EQ(scalar_text(db, "SELECT state FROM brief_generation"), "expired");
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM search_document_invalidations WHERE source_table = 'threads'"), 1);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM memory_markers WHERE key = 'event_edits'"), 1);

  auto missing = update_content_and_hash(db, event + 100, "x", content_hash("x"));
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
}

TEST(UpdateContentAndHash, RefusedWhileAnUnfinishedCycleHoldsTheEvent) {
  testing::MigratedMemory memory;
  auto& db = memory.db();
  const int64_t event = insert_capture(db, 5'000, "frozen roadmap text");
  run(db,
      "INSERT INTO dream_cycles (cycle_id, input_from_ts, input_to_ts, status, batch_stage, snapshot_max_arrival_seq, "
      "created_at, updated_at) VALUES ('cycle-1', 0, 10000, 'running', 'local', 1, 1, 1)");
  run(db,
      "INSERT INTO dream_cycle_inputs (cycle_id, arrival_seq, event_id, event_ts, source, content, disposition) "
      "VALUES ('cycle-1', 1, ?1, 5000, 'screen_ocr', 'frozen roadmap text', 'active')",
      event);
  run(db, "DELETE FROM memory_markers");
  const std::string row = "SELECT content || '|' || content_hash FROM event_log WHERE id = ?1";
  const std::string before = scalar_text(db, row, event);

  auto refused = update_content_and_hash(db, event, "rewritten text", content_hash("rewritten text"));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find(kPinMessage), std::string::npos) << refused.error().to_string();
  EXPECT_EQ(scalar_text(db, row, event), before);
  EXPECT_EQ(fts_hits(db, "frozen"), 1);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM memory_markers"), 0) << "the other triggers were undone too";

  auto touched = touch(db, event, 9'000, 100);
  EXPECT_TRUE(touched && *touched) << "a touch is no change of the frozen text";

  run(db, "UPDATE dream_cycles SET status = 'done'");
  EXPECT_TRUE(update_content_and_hash(db, event, "rewritten text", content_hash("rewritten text")).value_or(false));
}

// Seeds, around one event, the derived rows of the owners whose triggers differ
// in whether they test for a real change: a finished dream cycle with staged
// results, wiki evidence, a cited insight, a brief whose payload is not JSON,
// and a pending and a generating daily-activity job.
void seed_dependents(sqlite::Connection& db, int64_t event) {
  const std::string digest(64, 'a');
  run(db,
      "INSERT INTO dream_cycles (cycle_id, input_from_ts, input_to_ts, status, batch_stage, snapshot_max_arrival_seq, "
      "created_at, updated_at) VALUES ('cycle-1', 0, 10000, 'done', 'local', 1, 1, 1)");
  run(db,
      "INSERT INTO dream_cycle_inputs (cycle_id, arrival_seq, event_id, event_ts, source, content) "
      "VALUES ('cycle-1', 1, ?1, 1000, 'screen_ocr', 'x')",
      event);
  run(db, "INSERT INTO dream_batch_items (cycle_id, custom_id) VALUES ('cycle-1', 'item-0')");
  run(db,
      "INSERT INTO dream_result_collections (cycle_id, provider_id, binding_digest, context_digest) "
      "VALUES ('cycle-1', 'provider', ?1, ?1)",
      digest);
  run(db, "INSERT INTO dream_result_items (cycle_id, ordinal, custom_id, text) VALUES ('cycle-1', 0, 'item-0', 'r')");
  run(db,
      "INSERT INTO wiki_relation_evidence (from_key, to_key, kind, event_id, quote) "
      "VALUES ('alice', 'roadmap', 'owns', ?1, 'roadmap')",
      event);
  run(db,
      "INSERT INTO proactive_insights (id, local_date, hour_slot, created_at, expires_at, state) "
      "VALUES (1, '2026-01-01', 9, 1, 2, 'ready')");
  run(db, "INSERT INTO proactive_insight_sources (insight_id, event_id, digest) VALUES (1, ?1, 'd')", event);
  run(db, "INSERT INTO briefs (date, payload, generated, built_at) VALUES ('2026-01-01', 'not json', 1, 1)");
  run(db,
      "INSERT INTO brief_generation (date, input_from_ts, input_to_ts, output_language, sources_json, state, "
      "created_at, updated_at) VALUES ('2026-01-01', 0, 3600000, 'en', json_array(json_array(?1, 'd')), 'pending', 1, "
      "1)",
      event);
  for (const char* state : {"pending", "generating"}) {
    run(db,
        "INSERT INTO daily_activity_summary_jobs (local_date, period_start_ms, period_end_ms, input_digest, "
        "sources_json, state, created_at, updated_at) "
        "VALUES ('2026-01-01', 0, 3600000, ?2, json_array(json_object('event_id', ?1)), ?2, 1, 1)",
        event, std::string(state));
  }
  run(db, "DELETE FROM memory_markers");
  run(db, "DELETE FROM event_grams_pending");
}

TEST(UpdateContentAndHash, ARewriteWithTheSameBodyFiresOnlyTheTriggersWithoutAChangeTest) {
  testing::MigratedMemory memory;
  auto& db = memory.db();
  const int64_t event = insert_capture(db, 1'000, "roadmap unchanged");
  seed_dependents(db, event);
  const std::string job_states =
      "SELECT group_concat(state || (updated_at > 1), ',') FROM "
      "(SELECT state, updated_at FROM daily_activity_summary_jobs ORDER BY id)";

  auto same = update_content_and_hash(db, event, "roadmap unchanged", content_hash("roadmap unchanged"));
  ASSERT_TRUE(same) << same.error().to_string();
  EXPECT_TRUE(*same);
  // Guarded by a change test: untouched.
  EXPECT_EQ(scalar_int(db, "SELECT invalidated FROM dream_result_collections"), 0);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM dream_result_items"), 1);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM wiki_relation_evidence"), 1);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM memory_markers"), 0);
  // Without one: they fire all the same.
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM event_grams_pending WHERE event_id = ?1", event), 1);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM search_document_invalidations WHERE source_table = 'threads'"), 1);
  EXPECT_EQ(scalar_text(db, "SELECT state FROM brief_generation"), "expired");
  EXPECT_EQ(scalar_text(db, "SELECT payload || '|' || generated FROM briefs"), "{}|0") << "a broken payload is reset";
  EXPECT_EQ(scalar_text(db, job_states), "failed1,generating1") << "a generating job keeps its state";
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM proactive_insights"), 0);

  ASSERT_TRUE(update_content_and_hash(db, event, "roadmap rewritten", content_hash("roadmap rewritten")));
  EXPECT_EQ(scalar_int(db, "SELECT invalidated FROM dream_result_collections"), 1);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM dream_result_items"), 0);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM wiki_relation_evidence"), 0);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM memory_markers WHERE key = 'event_edits'"), 1);
}

TEST(EventDeletion, ResetsCitingBriefsAndRecordsTheirSearchDocuments) {
  testing::MigratedMemory memory;
  auto& db = memory.db();
  const int64_t event = insert_capture(db, 1'000, "roadmap to delete");
  seed_dependents(db, event);
  run(db, "UPDATE briefs SET generated = 0, payload = '{\"what_happened\":[1],\"charm_line\":\"hi\"}'");
  struct Brief {
    std::string date;
    std::string payload;
  };
  const Brief cited[] = {
      {"2026-02-01", "{\"open_loops\":[{\"items\":[{\"provenance_event_id\":" + std::to_string(event) + "}]}]}"},
      {"2026-02-02", "{\"commitments_due\":[{\"provenance_event_id\":" + std::to_string(event) + "}]}"},
  };
  const Brief not_cited[] = {
      {"2026-02-03", "{\"open_loops\":[{\"provenance_event_id\":\"" + std::to_string(event) + "\"}]}"},
      {"2026-02-04", "{\"elsewhere\":{\"provenance_event_id\":" + std::to_string(event) + "}}"},
      {"2026-02-05", "not json"},
  };
  for (const auto& briefs : {std::span<const Brief>(cited), std::span<const Brief>(not_cited)}) {
    for (const Brief& brief : briefs) {
      run(db, "INSERT INTO briefs (date, payload, generated, built_at) VALUES (?1, ?2, 1, 77)", brief.date,
          brief.payload);
    }
  }
  run(db, "DELETE FROM search_document_invalidations");

  run(db, "DELETE FROM event_log WHERE id = ?1", event);
  EXPECT_EQ(scalar_text(db, "SELECT payload || '|' || generated FROM briefs WHERE date = '2026-01-01'"),
            "{\"what_happened\":[],\"charm_line\":null}|0")
      << "reset on deletion whatever its generated flag";
  EXPECT_EQ(scalar_text(db,
                        "SELECT group_concat(source_id || ':' || invalidation_kind || ':' || "
                        "required_owner_updated_after_ms || ':' || invalidated_at_ms, ',') FROM "
                        "(SELECT * FROM search_document_invalidations WHERE source_table = 'briefs' "
                        "AND invalidation_kind = 'evidence_deleted' ORDER BY source_id)"),
            "2026-02-01:evidence_deleted:77:1000,2026-02-02:evidence_deleted:77:1000");
  EXPECT_EQ(scalar_text(db,
                        "SELECT group_concat(state, ',') FROM (SELECT state FROM daily_activity_summary_jobs ORDER BY id)"),
            "failed,generating");
  EXPECT_EQ(scalar_int(db, "SELECT invalidated FROM dream_result_collections"), 1);
}

// Every foreign key that points at event_log, as (table, column, on delete).
std::set<std::tuple<std::string, std::string, std::string>> references_to_events(sqlite::Connection& db) {
  auto rows = db.query_rows(
      "SELECT m.name, f.\"from\", f.on_delete FROM sqlite_schema m, pragma_foreign_key_list(m.name) f "
      "WHERE m.type = 'table' AND f.\"table\" = 'event_log'",
      [](const sqlite::Statement& r)
          -> std::expected<std::tuple<std::string, std::string, std::string>, sqlite::SqliteError> {
        return std::tuple{r.column_text(0).value_or(""), r.column_text(1).value_or(""), r.column_text(2).value_or("")};
      });
  EXPECT_TRUE(rows);
  return rows ? std::set(rows->begin(), rows->end()) : std::set<std::tuple<std::string, std::string, std::string>>{};
}

TEST(EventDeletion, CascadesToDerivedRowsAndIsRefusedWhilePlainReferencesRemain) {
  testing::MigratedMemory memory;
  auto& db = memory.db();
  const std::set<std::tuple<std::string, std::string, std::string>> expected = {
      {"cold_embeddings", "event_id", "CASCADE"},
      {"search_document_provenance", "event_id", "CASCADE"},
      {"period_summary_event_provenance", "event_id", "CASCADE"},
      {"mail_messages", "event_id", "CASCADE"},
      {"knowledge_provenance", "event_id", "CASCADE"},
      {"dashboard_activity_credits", "event_id", "CASCADE"},
      {"loop_signals", "event_id", "CASCADE"},
      {"event_browser_provenance", "event_id", "CASCADE"},
      {"mail_source_bindings", "event_id", "CASCADE"},
      {"mail_write_bindings", "event_id", "CASCADE"},
      {"visual_event_browser_provenance", "event_id", "CASCADE"},
      {"windows_mail_batch_sources", "event_id", "CASCADE"},
      {"windows_mail_feedback_sources", "event_id", "CASCADE"},
      {"windows_mail_lesson_sources", "event_id", "CASCADE"},
      {"proactive_insight_sources", "event_id", "CASCADE"},
      {"agent_sessions", "handoff_event_id", "CASCADE"},
      {"wiki_relation_evidence", "event_id", "CASCADE"},
      {"screen_frames", "accessibility_event_id", "SET NULL"},
      {"state_provenance", "event_id", "NO ACTION"},
      {"screen_frames", "event_id", "NO ACTION"},
  };
  EXPECT_EQ(references_to_events(db), expected);

  const int64_t event = insert_capture(db, 1'000, "roadmap to delete");
  run(db, "INSERT INTO cold_embeddings (event_id, partition, scale, dim, codes) VALUES (?1, 0, 1.0, 384, zeroblob(384))", event);
  run(db, "INSERT INTO state_provenance (state_table, state_id, event_id) VALUES ('people', 1, ?1)", event);
  run(db,
      "INSERT INTO screen_frames (created_at_ms, event_id, width, height, bytes) VALUES (1, ?1, 1, 1, x'00')", event);
  run(db,
      "INSERT INTO screen_frames (created_at_ms, accessibility_event_id, width, height, bytes) "
      "VALUES (2, ?1, 1, 1, x'00')",
      event);

  for (const char* holder : {"state_provenance", "screen_frames WHERE event_id IS NOT NULL"}) {
    EXPECT_EQ(testing::refusal_code(db, "DELETE FROM event_log WHERE id = ?1", event), 787) << holder;  // foreign key
    EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM event_log WHERE id = ?1", event), 1) << holder;
    EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM cold_embeddings"), 1) << holder;
    run(db, std::string("DELETE FROM ") + holder);
  }
  run(db, "DELETE FROM event_log WHERE id = ?1", event);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM cold_embeddings"), 0);
  EXPECT_EQ(scalar_text(db, "SELECT accessibility_event_id FROM screen_frames"), "<null>");
  EXPECT_EQ(fts_hits(db, "roadmap"), 0);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM dream_event_arrivals"), 0);
}

}  // namespace
}  // namespace ombrix_memory::event_log
