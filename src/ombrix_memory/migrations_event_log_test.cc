// Migrations of the event log and the tables around it: the rebuild of the
// model-usage table, and the triggers every writer of the event log relies on
// (full-text sync, dream-cycle pins, the touch path that must fire nothing,
// the gram queue and the change marker).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/migrate_to.h"
#include "ombrix_memory/testing/sql.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_memory {
namespace {

using sqlite::Connection;
using testing::migrate_rest;
using testing::run;
using testing::scalar_int;
using testing::scalar_optional_text;
using testing::TempDir;

constexpr const char* kPinMessage = "event pinned by unfinished Dream cycle";

// Rows changed by statements and the triggers they fired, since the connection opened.
int64_t total_changes(Connection& db) { return scalar_int(db, "SELECT total_changes()"); }

int64_t add_event(Connection& db, int64_t ts, const std::string& content, const std::string& title = "Inbox",
                  std::optional<std::string> thread_key = std::nullopt, std::optional<int64_t> session_id = std::nullopt) {
  auto done = db.execute(
      "INSERT INTO event_log (ts, source, kind, app_bundle_id, window_title, content, content_hash, last_seen_at, "
      "thread_key, session_id) VALUES (?1, 'capture', 'text', 'com.example.mail', ?2, ?3, '0123456789abcdef', ?1, ?4, ?5)",
      ts, title, content, thread_key, session_id);
  EXPECT_TRUE(done) << done.error().to_string();
  return db.last_insert_rowid();
}

// Ids of the events whose indexed text matches an FTS5 query.
std::vector<int64_t> fts_hits(Connection& db, const std::string& query) {
  auto ids = db.query_rows(
      "SELECT rowid FROM event_fts WHERE event_fts MATCH ?1 ORDER BY rowid",
      [](const sqlite::Statement& row) { return row.column_int64(0); }, query);
  EXPECT_TRUE(ids) << ids.error().to_string();
  return ids.value_or(std::vector<int64_t>());
}

// FTS5's own check that the index holds exactly what the event log holds.
void expect_fts_consistent(Connection& db) {
  auto done = db.execute_batch("INSERT INTO event_fts (event_fts) VALUES ('integrity-check');");
  EXPECT_TRUE(done) << (done ? "" : done.error().to_string());
}

std::string llm_usage_rows(Connection& db) {
  return scalar_optional_text(
             db,
             "SELECT group_concat(r, '|') FROM (SELECT concat_ws(',', id, ts, route, prompt_id, prompt_version, "
             "model, input_tokens, output_tokens, cache_read_tokens, cache_write_tokens, estimated, "
             "ifnull(first_token_ms, 'null'), total_ms, outcome) AS r FROM llm_usage ORDER BY id)")
      .value_or("");
}

TEST(EventLogMigrations, LlmUsageRebuildKeepsEveryRowAndAdmitsLiveRelay) {
  TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  testing::migrate_to(db, 90);
  run(db,
      "INSERT INTO llm_usage (id, ts, route, prompt_id, prompt_version, model, input_tokens, output_tokens, "
      "cache_read_tokens, cache_write_tokens, estimated, first_token_ms, total_ms, outcome) VALUES "
      "(3, 1000, 'batch_relay', 'dream.consolidate', 4, 'model-a', 1200, 300, 50, 7, 1, NULL, 900, 'ok'), "
      "(8, 2000, 'asr', 'voice.transcribe', 1, 'model-b', 0, 0, 0, 0, 0, 140, 2100, 'rate_limited'), "
      "(9, 3000, 'local_agent', 'chat.answer', 2, 'model-c', 10, 20, 0, 0, 0, 35, 80, 'parse')");
  EXPECT_FALSE(db.execute("INSERT INTO llm_usage (ts, route, prompt_id, prompt_version, model, outcome) "
                          "VALUES (1, 'live_relay', 'p', 1, 'm', 'ok')"))
      << "before the rebuild the route check must not admit live_relay";
  const std::string before = llm_usage_rows(db);

  migrate_rest(db);

  EXPECT_EQ(llm_usage_rows(db), before);
  run(db,
      "INSERT INTO llm_usage (ts, route, prompt_id, prompt_version, model, outcome) "
      "VALUES (4000, 'live_relay', 'chat.answer', 2, 'model-c', 'ok')");
  EXPECT_EQ(db.last_insert_rowid(), 10) << "new rows continue after the copied ids";
  for (const char* route : {"support", "web", "bogus"}) {
    auto refused = db.execute(
        "INSERT INTO llm_usage (ts, route, prompt_id, prompt_version, model, outcome) VALUES (1, ?1, 'p', 1, 'm', 'ok')",
        std::string(route));
    ASSERT_FALSE(refused) << route;
    EXPECT_EQ(refused.error().primary_code(), 19) << route;  // SQLITE_CONSTRAINT
  }
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM pragma_foreign_key_check"), 0);
  EXPECT_EQ(scalar_optional_text(db, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM sqlite_schema WHERE name = 'llm_usage_new'"), 0);
}

TEST(EventLogMigrations, FullTextIndexFollowsInsertsUpdatesAndDeletes) {
  TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  migrate_rest(db);
  EXPECT_EQ(scalar_optional_text(db, "SELECT CAST(v AS TEXT) FROM event_fts_config WHERE k = 'pgsz'"), "3960");

  const int64_t first = add_event(db, 1'000, "quarterly budget review", "Budget sheet");
  const int64_t second = add_event(db, 2'000, "lunch with the design team", "Calendar");
  EXPECT_EQ(fts_hits(db, "budget"), (std::vector<int64_t>{first}));
  EXPECT_EQ(fts_hits(db, "window_title:calendar"), (std::vector<int64_t>{second}));

  run(db, "UPDATE event_log SET content = 'harbour trip notes' WHERE id = ?1", first);
  EXPECT_EQ(fts_hits(db, "content:budget"), std::vector<int64_t>{}) << "the old body must leave the index";
  EXPECT_EQ(fts_hits(db, "window_title:budget"), (std::vector<int64_t>{first})) << "the title is unchanged";
  EXPECT_EQ(fts_hits(db, "harbour"), (std::vector<int64_t>{first}));

  run(db, "UPDATE event_log SET window_title = 'Travel plans' WHERE id = ?1", first);
  EXPECT_EQ(fts_hits(db, "budget"), std::vector<int64_t>{});
  EXPECT_EQ(fts_hits(db, "travel"), (std::vector<int64_t>{first}));

  run(db, "UPDATE event_log SET last_seen_at = 9000, dwell_ms = dwell_ms + 2000 WHERE id = ?1", second);
  expect_fts_consistent(db);

  run(db, "DELETE FROM event_log WHERE id = ?1", second);
  EXPECT_EQ(fts_hits(db, "design"), std::vector<int64_t>{});
  EXPECT_EQ(fts_hits(db, "harbour"), (std::vector<int64_t>{first}));
  expect_fts_consistent(db);
}

struct PinCase {
  const char* cycle_status;
  const char* disposition;
  bool pinned;
};

class EventLogDreamPin : public ::testing::TestWithParam<PinCase> {};

TEST_P(EventLogDreamPin, RefusesChangesToActiveInputsOfUnfinishedCycles) {
  const PinCase pin = GetParam();
  TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  migrate_rest(db);
  const int64_t event = add_event(db, 5'000, "frozen body of the cycle");
  run(db,
      "INSERT INTO dream_cycles (cycle_id, input_from_ts, input_to_ts, status, batch_stage, snapshot_max_arrival_seq, "
      "created_at, updated_at) VALUES ('cycle-1', 0, 10000, ?1, 'local', 1, 1, 1)",
      std::string(pin.cycle_status));
  const bool active = std::string(pin.disposition) == "active";
  run(db,
      "INSERT INTO dream_cycle_inputs (cycle_id, arrival_seq, event_id, event_ts, source, content, disposition) "
      "VALUES ('cycle-1', 1, ?1, 5000, 'capture', ?2, ?3)",
      event, active ? std::optional<std::string>("frozen body of the cycle") : std::nullopt, std::string(pin.disposition));
  run(db, "DELETE FROM memory_markers");

  const std::vector<std::string> writes = {
      "UPDATE event_log SET content = 'rewritten' WHERE id = ?1",
      "UPDATE event_log SET ts = ts + 1 WHERE id = ?1",
      "UPDATE event_log SET source = 'screen_ocr' WHERE id = ?1",
      "UPDATE event_log SET content_hash = 'ffffffffffffffff' WHERE id = ?1",
      "DELETE FROM event_log WHERE id = ?1",
  };
  const std::string row_sql = "SELECT concat_ws('|', ts, source, content, content_hash) FROM event_log WHERE id = ?1";
  const auto original = scalar_optional_text(db, row_sql, event);
  for (const auto& write : writes) {
    auto done = db.execute(write, event);
    if (!pin.pinned) {
      EXPECT_TRUE(done) << write << ": " << (done ? "" : done.error().to_string());
      continue;
    }
    ASSERT_FALSE(done) << write;
    EXPECT_NE(done.error().message().find(kPinMessage), std::string::npos) << done.error().to_string();
    EXPECT_EQ(scalar_optional_text(db, row_sql, event), original) << write;
  }
  if (pin.pinned) {
    EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM memory_markers"), 0) << "the refused writes left no marker";
    // A touch is no change of the frozen text.
    run(db, "UPDATE event_log SET last_seen_at = 7000, dwell_ms = 40 WHERE id = ?1", event);
  } else {
    EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM event_log WHERE id = ?1", event), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, EventLogDreamPin,
                         ::testing::Values(PinCase{"running", "active", true}, PinCase{"failed", "active", true},
                                           PinCase{"done", "active", false}, PinCase{"abandoned", "active", false},
                                           PinCase{"running", "deleted_explicit", false}));

// Seeds, for one event, every derived row that an update trigger could write:
// its thread and session, a period summary and shard run around its time, and
// brief, wrap and daily-activity jobs that cite it.
int64_t seed_watched_event(Connection& db, int64_t ts) {
  EXPECT_TRUE(db.execute(
      "INSERT INTO threads (thread_key, source, first_activity_at, last_activity_at, confidence, created_at, updated_at) "
      "VALUES ('mail:thread-1', 'capture', 1, 1, 0.5, 1, 1)"));
  EXPECT_TRUE(db.execute(
      "INSERT INTO sessions (id, kind, started_at, confidence, provenance, created_at, updated_at) "
      "VALUES (7, 'focus', 1, 0.5, '{}', 1, 1)"));
  EXPECT_TRUE(db.execute(
      "INSERT INTO period_summaries (level, period_start_ms, period_end_ms, title, content, generation_mode, "
      "generation_model, generated, content_digest, is_dirty, generated_at_ms, created_at_ms, updated_at_ms) "
      "VALUES ('hour', 0, 3600000, 'hour summary', 'text', 'extractive', NULL, 0, 'd', 0, 1, 1, 1)"));
  EXPECT_TRUE(db.execute(
      "INSERT INTO period_summary_shard_runs (level, period_start_ms, period_end_ms, state, attempts, failure_class, "
      "updated_at_ms) VALUES ('hour', 0, 3600000, 'done', 1, NULL, 1)"));
  const int64_t event = add_event(db, ts, "the watched body", "Inbox", std::string("mail:thread-1"), int64_t{7});
  EXPECT_TRUE(db.execute(
      "INSERT INTO brief_generation (date, input_from_ts, input_to_ts, output_language, sources_json, state, created_at, "
      "updated_at) VALUES ('2026-01-01', 0, 3600000, 'en', json_array(json_array(?1, 'digest')), 'pending', 1, 1)",
      event));
  EXPECT_TRUE(db.execute(
      "INSERT INTO wrap_generation (date, input_from_ts, input_to_ts, output_language, sources_json, state, created_at, "
      "updated_at) VALUES ('2026-01-01', 0, 3600000, 'en', json_array(json_array(?1, 'digest')), 'pending', 1, 1)",
      event));
  EXPECT_TRUE(db.execute(
      "INSERT INTO daily_activity_summary_jobs (local_date, period_start_ms, period_end_ms, input_digest, sources_json, "
      "created_at, updated_at) VALUES ('2026-01-01', 0, 3600000, 'digest', "
      "json_array(json_object('event_id', ?1, 'digest', 'x', 'activity_date', '2026-01-01')), 1, 1)",
      event));
  return event;
}

TEST(EventLogMigrations, TouchFiresNoTriggerOnceUpdateTriggersNameTheirColumns) {
  TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  testing::migrate_to(db, 40);
  run(db,
      "INSERT INTO threads (thread_key, source, first_activity_at, last_activity_at, confidence, created_at, updated_at) "
      "VALUES ('mail:thread-1', 'capture', 1, 1, 0.5, 1, 1)");
  run(db,
      "INSERT INTO period_summaries (level, period_start_ms, period_end_ms, title, content, generation_mode, "
      "generation_model, generated, content_digest, is_dirty, generated_at_ms, created_at_ms, updated_at_ms) "
      "VALUES ('hour', 0, 3600000, 'hour summary', 'text', 'extractive', NULL, 0, 'd', 0, 1, 1, 1)");
  const int64_t old_event = add_event(db, 1'000, "the watched body", "Inbox", std::string("mail:thread-1"));
  run(db, "UPDATE period_summaries SET is_dirty = 0");
  run(db, "DELETE FROM search_document_invalidations");
  // Before V41 every update re-indexed and invalidated, a touch included.
  run(db, "UPDATE event_log SET last_seen_at = 2000, dwell_ms = 2000 WHERE id = ?1", old_event);
  EXPECT_EQ(scalar_int(db, "SELECT is_dirty FROM period_summaries"), 1);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM search_document_invalidations"), 1);

  migrate_rest(db);
  run(db, "DELETE FROM threads");
  run(db, "DELETE FROM period_summaries");
  run(db, "DELETE FROM search_document_invalidations");
  const int64_t event = seed_watched_event(db, 3'000);
  run(db, "UPDATE period_summaries SET is_dirty = 0");
  run(db, "UPDATE period_summary_shard_runs SET state = 'done'");
  run(db, "DELETE FROM search_document_invalidations");
  run(db, "DELETE FROM event_grams_pending");
  run(db, "DELETE FROM memory_markers");

  const int64_t before = total_changes(db);
  run(db, "UPDATE event_log SET last_seen_at = 9000, dwell_ms = dwell_ms + 4000 WHERE id = ?1", event);
  EXPECT_EQ(total_changes(db) - before, 1) << "a touch changes its own row and nothing else";
  EXPECT_EQ(scalar_int(db, "SELECT is_dirty FROM period_summaries"), 0);
  EXPECT_EQ(scalar_optional_text(db, "SELECT state FROM period_summary_shard_runs"), "done");
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM search_document_invalidations"), 0);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM event_grams_pending"), 0);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM memory_markers"), 0);
  EXPECT_EQ(scalar_optional_text(db, "SELECT state FROM brief_generation"), "pending");
  EXPECT_EQ(scalar_optional_text(db, "SELECT state FROM wrap_generation"), "pending");
  EXPECT_EQ(scalar_optional_text(db, "SELECT state FROM daily_activity_summary_jobs"), "pending");

  // The same seed does react to a content rewrite, so the silence above is the narrowing.
  run(db, "UPDATE event_log SET content = 'the rewritten body' WHERE id = ?1", event);
  EXPECT_EQ(scalar_int(db, "SELECT is_dirty FROM period_summaries"), 1);
  EXPECT_EQ(scalar_optional_text(db, "SELECT state FROM period_summary_shard_runs"), "pending");
  EXPECT_EQ(scalar_int(
                db, "SELECT count(*) FROM search_document_invalidations WHERE source_table IN ('threads', 'sessions')"),
            2);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM event_grams_pending WHERE event_id = ?1", event), 1);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM memory_markers WHERE key = 'event_edits'"), 1);
  EXPECT_EQ(scalar_optional_text(db, "SELECT state FROM brief_generation"), "expired");
  EXPECT_EQ(scalar_optional_text(db, "SELECT sources_json FROM brief_generation"), "[]");
  EXPECT_EQ(scalar_optional_text(db, "SELECT state FROM wrap_generation"), "expired");
  EXPECT_EQ(scalar_optional_text(db, "SELECT state FROM daily_activity_summary_jobs"), "failed");
}

TEST(EventLogMigrations, GramQueueTracksInsertsTextChangesAndDeletes) {
  TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  migrate_rest(db);
  const int64_t event = add_event(db, 1'000, "会議 notes", "Q3 plan");
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM event_grams_pending WHERE event_id = ?1", event), 1);

  // What the indexer does once it has computed the grams.
  run(db, "INSERT INTO event_grams_fts (rowid, grams) VALUES (?1, 'q3 会議')", event);
  run(db, "DELETE FROM event_grams_pending WHERE event_id = ?1", event);

  struct Write {
    const char* sql;
    bool requeues;
  };
  const std::vector<Write> writes = {
      {"UPDATE event_log SET last_seen_at = 5000, dwell_ms = 10 WHERE id = ?1", false},
      {"UPDATE event_log SET window_key = 'q3 plan' WHERE id = ?1", false},
      {"UPDATE event_log SET window_title = 'Q4 plan' WHERE id = ?1", true},
      {"UPDATE event_log SET content = '議事録 notes' WHERE id = ?1", true},
  };
  for (const auto& write : writes) {
    run(db, write.sql, event);
    EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM event_grams_pending WHERE event_id = ?1", event),
              write.requeues ? 1 : 0)
        << write.sql;
    EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM event_grams_fts WHERE rowid = ?1", event), write.requeues ? 0 : 1)
        << write.sql;
    run(db, "DELETE FROM event_grams_pending");
    run(db, "INSERT OR REPLACE INTO event_grams_fts (rowid, grams) VALUES (?1, 'q3 会議')", event);
  }

  run(db, "INSERT INTO event_grams_pending (event_id) VALUES (?1)", event);
  run(db, "DELETE FROM event_log WHERE id = ?1", event);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM event_grams_pending"), 0);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM event_grams_fts WHERE rowid = ?1", event), 0);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM event_grams_fts WHERE event_grams_fts MATCH 'q3'"), 0);
}

TEST(EventLogMigrations, EventEditsMarkerRenewsOnlyOnRealChangesAndDeletes) {
  TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  migrate_rest(db);
  const int64_t event = add_event(db, 1'000, "a body", "Inbox — 3 unread");
  run(db, "INSERT INTO memory_markers (key, value) VALUES ('event_edits', 0), ('lesson_lifecycle', 42)");
  auto marker = [&] { return scalar_int(db, "SELECT value FROM memory_markers WHERE key = 'event_edits'"); };

  struct Write {
    const char* sql;
    bool renews;
  };
  const std::vector<Write> writes = {
      {"UPDATE event_log SET last_seen_at = 4000, dwell_ms = 50 WHERE id = ?1", false},
      {"UPDATE event_log SET content = content, window_title = window_title, ts = ts WHERE id = ?1", false},
      {"UPDATE event_log SET content_hash = 'fedcba9876543210' WHERE id = ?1", false},
      {"UPDATE event_log SET window_key = 'Inbox' WHERE id = ?1", true},
      {"UPDATE event_log SET app_bundle_id = NULL WHERE id = ?1", true},
      {"UPDATE event_log SET content = 'another body' WHERE id = ?1", true},
      {"DELETE FROM event_log WHERE id = ?1", true},
  };
  for (const auto& write : writes) {
    run(db, "UPDATE memory_markers SET value = 0 WHERE key = 'event_edits'");
    run(db, write.sql, event);
    if (write.renews) {
      EXPECT_NE(marker(), 0) << write.sql;
    } else {
      EXPECT_EQ(marker(), 0) << write.sql;
    }
  }
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM memory_markers WHERE key = 'event_edits'"), 1)
      << "an upsert, never a second row";
  EXPECT_EQ(scalar_int(db, "SELECT value FROM memory_markers WHERE key = 'lesson_lifecycle'"), 42);

  // Without a marker row the first change creates it.
  run(db, "DELETE FROM memory_markers");
  add_event(db, 2'000, "fresh body");
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM memory_markers"), 0) << "an insert is no edit";
  run(db, "DELETE FROM event_log");
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM memory_markers WHERE key = 'event_edits'"), 1);
}

struct ConstraintCase {
  const char* sql;
  bool accepted;
};

TEST(EventLogMigrations, CounterTablesAdmitOnlyWhatTheirChecksAllow) {
  TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  migrate_rest(db);
  const int64_t event = add_event(db, 1'000, "credited body");
  const std::vector<ConstraintCase> cases = {
      {"INSERT INTO shared_service_rtt (ts, route, rtt_ms, status) VALUES (1, 'web', 0, 0)", true},
      {"INSERT INTO shared_service_rtt (ts, route, rtt_ms, status) VALUES (1, 'support', 20, 999)", true},
      {"INSERT INTO shared_service_rtt (ts, route, rtt_ms, status) VALUES (1, 'live_relay', 20, 200)", false},
      {"INSERT INTO shared_service_rtt (ts, route, rtt_ms, status) VALUES (1, 'mcp', -1, 200)", false},
      {"INSERT INTO shared_service_rtt (ts, route, rtt_ms, status) VALUES (1, 'mcp', 5, 1000)", false},
      {"INSERT INTO compression_metrics (ts, query_hash, path, pre_tokens, post_tokens, compress_ms, assemble_ms) "
       "VALUES (1, 'h', 'compressed', 10, 5, 1, 1)", true},
      {"INSERT INTO compression_metrics (ts, query_hash, path, pre_tokens, post_tokens, compress_ms, assemble_ms) "
       "VALUES (1, 'h', 'summarised', 10, 5, 1, 1)", false},
      {"INSERT INTO llm_usage (ts, route, prompt_id, prompt_version, model, outcome) VALUES (1, 'mcp', 'p', 1, 'm', 'timeout')",
       false},
      {"INSERT INTO dictation_stats (ended_at_ms, words, speech_ms) VALUES (1, 12, 4000)", true},
      {"INSERT INTO dictation_stats (ended_at_ms, words, characters, speech_ms) VALUES (1, -1, 0, 4000)", false},
      {"INSERT INTO dictation_stats (ended_at_ms, words, characters, speech_ms) VALUES (1, 1, 0, -1)", false},
      {"INSERT INTO dashboard_activity_credits (event_id, local_date, captured_ms, latest_activity_ms) "
       "VALUES (?1, '2026-01-01', 0, 1)", false},
      {"INSERT INTO dashboard_activity_credits (event_id, local_date, captured_ms, latest_activity_ms) "
       "VALUES (?1 + 1000, '2026-01-01', 10, 1)", false},
      {"INSERT INTO dashboard_edit_counts (local_date, kind, count, latest_activity_ms) VALUES ('2026-01-01', 'inline_edit', 1, 1)",
       true},
      {"INSERT INTO dashboard_edit_counts (local_date, kind, count, latest_activity_ms) VALUES ('2026-01-02', 'typing', 1, 1)",
       false},
      {"INSERT INTO dashboard_edit_counts (local_date, kind, count, latest_activity_ms) VALUES ('2026-01-03', 'inline_edit', 0, 1)",
       false},
  };
  for (const auto& c : cases) {
    auto done = std::string(c.sql).find("?1") == std::string::npos ? db.execute(c.sql) : db.execute(c.sql, event);
    EXPECT_EQ(done.has_value(), c.accepted) << c.sql;
    if (!done) {
      EXPECT_EQ(done.error().primary_code(), 19) << c.sql << ": " << done.error().to_string();  // SQLITE_CONSTRAINT
    }
  }
  EXPECT_EQ(scalar_int(db, "SELECT characters FROM dictation_stats"), 0);
}

TEST(EventLogMigrations, DeletingAnEventRemovesItsCreditsAndColdVectorOnly) {
  TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  migrate_rest(db);
  const int64_t gone = add_event(db, 1'000, "deleted body");
  const int64_t kept = add_event(db, 2'000, "kept body");
  for (int64_t event : {gone, kept}) {
    run(db,
        "INSERT INTO dashboard_activity_credits (event_id, local_date, captured_ms, latest_activity_ms) "
        "VALUES (?1, '2026-01-01', 3000, 10), (?1, '2026-01-02', 500, 20)",
        event);
    run(db, "INSERT INTO cold_embeddings (event_id, partition, scale, dim, codes) VALUES (?1, 0, 1.0, 2, x'7f81')", event);
  }
  run(db, "DELETE FROM event_log WHERE id = ?1", gone);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM dashboard_activity_credits WHERE event_id = ?1", gone), 0);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM cold_embeddings WHERE event_id = ?1", gone), 0);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM dashboard_activity_credits WHERE event_id = ?1", kept), 2);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM cold_embeddings WHERE event_id = ?1", kept), 1);
}

}  // namespace
}  // namespace ombrix_memory
