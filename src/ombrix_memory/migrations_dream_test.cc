// Migrations of the dream cycle, job ledger, result staging, period summary,
// timeline, daily activity and profile tables: the one-time rewrites and seeds
// of the migrations, and the triggers and constraints that keep derived rows
// consistent with their sources.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_memory/migrations.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/migrate_to.h"
#include "ombrix_memory/testing/sql.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_memory {
namespace {

using sqlite::Connection;
using testing::column_texts;
using testing::run;
using testing::scalar_int;
using testing::scalar_text;

const std::string kHexA(64, 'a');
const std::string kHexB(64, 'b');
constexpr int64_t kFarFuture = 4'000'000'000'000;

// The error message of a statement that must fail, or "" when it succeeded.
template <class... Args>
std::string refusal(Connection& db, std::string_view sql, const Args&... args) {
  auto done = db.execute(sql, args...);
  return done ? std::string() : done.error().to_string();
}

Connection migrated(const testing::TempDir& dir) {
  Connection db = testing::open_encrypted(dir / "memory.db");
  auto done = migrate_and_check(db);
  EXPECT_TRUE(done) << done.error().to_string();
  return db;
}

void add_event(Connection& db, int64_t id, int64_t ts) {
  run(db,
      "INSERT INTO event_log (id, ts, source, kind, content, content_hash, last_seen_at) "
      "VALUES (?1, ?2, 'screen', 'text', 'captured text ' || ?1, 'hash' || ?1, ?2)",
      id, ts);
}

void add_cycle(Connection& db, std::string_view id, std::string_view status = "running",
               std::string_view stage = "pending", std::optional<std::string> provider = std::nullopt) {
  run(db,
      "INSERT INTO dream_cycles (cycle_id, input_from_ts, input_to_ts, status, batch_stage, provider_batch_id, "
      "snapshot_max_arrival_seq, created_at, updated_at) VALUES (?1, 0, 10000, ?2, ?3, ?4, 0, 1, 1)",
      std::string(id), std::string(status), std::string(stage), provider);
}

std::string marker(Connection& db, std::string_view key) {
  return scalar_text(db, "SELECT (SELECT CAST(value AS TEXT) FROM memory_markers WHERE key = ?1)", std::string(key));
}

// ---------------------------------------------------------------------------
// Seeds and one-time rewrites

TEST(DreamMigrations, ExistingEventsGetArrivalsInIdOrder) {
  testing::TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  testing::migrate_to(db, 31);
  for (int64_t id : {7, 3, 5}) add_event(db, id, 1000 + id);
  ASSERT_TRUE(migrate_and_check(db));

  EXPECT_EQ(column_texts(db, "SELECT arrival_seq || ':' || event_id FROM dream_event_arrivals ORDER BY arrival_seq"),
            (std::vector<std::string>{"1:3", "2:5", "3:7"}));
}

TEST(DreamMigrations, UnfinishedCyclesGetAnInvalidatedLegacyContext) {
  struct Case {
    const char* id;
    const char* status;
    const char* stage;
    const char* provider;
    bool tombstoned;
  };
  const std::vector<Case> cases = {
      {"running-pending", "running", "pending", nullptr, true},
      {"failed-submitting", "failed", "submitting", nullptr, true},
      {"running-submitted", "running", "submitted", "batch", true},
      {"failed-results", "failed", "results_ready", "batch", true},
      {"running-local", "running", "local", nullptr, false},
      {"done", "done", "complete", nullptr, false},
      {"abandoned", "abandoned", "abandoned", nullptr, false},
  };
  testing::TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  testing::migrate_to(db, 100);
  for (const auto& c : cases) {
    add_cycle(db, c.id, c.status, c.stage, c.provider ? std::optional<std::string>(c.provider) : std::nullopt);
  }
  ASSERT_TRUE(migrate_and_check(db));

  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string sql =
        "SELECT manifest_json || '|' || quote(roster) || '|' || quote(owners_json) || '|' || invalidated || '|' || "
        "applied FROM dream_consolidation_contexts WHERE cycle_id = ?1";
    if (c.tombstoned) {
      EXPECT_EQ(scalar_text(db, sql, std::string(c.id)), R"({"legacy":true}|NULL|NULL|1|0)");
    } else {
      EXPECT_EQ(
          scalar_int(db, "SELECT count(*) FROM dream_consolidation_contexts WHERE cycle_id = ?1", std::string(c.id)),
          0);
    }
  }
}

TEST(AboutProfileMigrations, PublishedProfileCitingEventsIsWithdrawn) {
  struct Case {
    const char* name;
    const char* state;
    const char* summary;
    const char* sources;
    const char* provider;
    const char* expected_state;
    bool stamped;  // updated_at set to the migration's time
    bool cleared;
  };
  const std::vector<Case> cases = {
      {"published", "complete", R"({"about":[]})", R"([[5,"d"]])", nullptr, "pending", true, true},
      {"manifest only", "failed", nullptr, R"([[5,"d"]])", nullptr, "pending", true, true},
      {"generating", "generating", R"({"about":[]})", R"([[5,"d"]])", nullptr, "generating", false, true},
      {"uncertain with batch", "uncertain", R"({"about":[]})", "[]", "batch-1", "uncertain", false, true},
      {"failed with batch", "failed", R"({"about":[]})", "[]", "batch-1", "generating", false, true},
      {"nothing published", "locked", nullptr, "[]", nullptr, "locked", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    Connection db = testing::open_encrypted(dir / "memory.db");
    testing::migrate_to(db, 61);
    run(db,
        "INSERT INTO about_profile_generation (id, summary, sources_json, attempt_sources_json, state, "
        "last_success_at, created_at, updated_at, provider_batch_id) VALUES (1, ?1, ?2, '[[5,\"d\"]]', ?3, 77, 5, 5, ?4)",
        c.summary ? std::optional<std::string>(c.summary) : std::nullopt, std::string(c.sources),
        std::string(c.state), c.provider ? std::optional<std::string>(c.provider) : std::nullopt);
    ASSERT_TRUE(migrate_and_check(db));

    EXPECT_EQ(scalar_text(db, "SELECT state FROM about_profile_generation"), c.expected_state);
    EXPECT_EQ(scalar_int(db, "SELECT updated_at > 5 FROM about_profile_generation"), c.stamped ? 1 : 0);
    EXPECT_EQ(scalar_text(db,
                          "SELECT quote(summary) || '|' || sources_json || '|' || quote(last_success_at) "
                          "FROM about_profile_generation"),
              c.cleared
                  ? "NULL|[]|NULL"
                  : std::string(c.summary ? "'" + std::string(c.summary) + "'" : "NULL") + "|" + c.sources + "|77");
    // The attempt's manifest and handle are not the rewrite's business.
    EXPECT_EQ(scalar_text(db, "SELECT attempt_sources_json FROM about_profile_generation"), R"([[5,"d"]])");
  }
}

// ---------------------------------------------------------------------------
// Constraints and cascades

TEST(DreamTables, CycleRowChecksHoldTheStageAndLeaseRules) {
  testing::TempDir dir;
  Connection db = migrated(dir);
  struct Case {
    const char* name;
    const char* sql;
    bool accepted;
  };
  const std::string insert =
      "INSERT INTO dream_cycles (cycle_id, input_from_ts, input_to_ts, status, batch_stage, provider_batch_id, "
      "run_owner, run_lease_until, snapshot_max_arrival_seq, created_at, updated_at) VALUES ";
  const std::vector<Case> cases = {
      {"submitted with batch id", "('a', 0, 1, 'running', 'submitted', 'b', NULL, NULL, 0, 1, 1)", true},
      {"submitted without batch id", "('b', 0, 1, 'running', 'submitted', NULL, NULL, NULL, 0, 1, 1)", false},
      {"results ready without batch id", "('c', 0, 1, 'running', 'results_ready', NULL, NULL, NULL, 0, 1, 1)", false},
      {"pending with batch id", "('d', 0, 1, 'running', 'pending', 'b', NULL, NULL, 0, 1, 1)", false},
      {"submitting with batch id", "('e', 0, 1, 'running', 'submitting', 'b', NULL, NULL, 0, 1, 1)", false},
      {"complete with batch id", "('f', 0, 1, 'done', 'complete', 'b', NULL, NULL, 0, 1, 1)", true},
      {"abandoned without batch id", "('g', 0, 1, 'abandoned', 'abandoned', NULL, NULL, NULL, 0, 1, 1)", true},
      {"owner without lease", "('h', 0, 1, 'running', 'pending', NULL, 'o', NULL, 0, 1, 1)", false},
      {"lease without owner", "('i', 0, 1, 'running', 'pending', NULL, NULL, 9, 0, 1, 1)", false},
      {"owner with lease", "('j', 0, 1, 'running', 'pending', NULL, 'o', 9, 0, 1, 1)", true},
      {"empty window", "('k', 5, 5, 'running', 'pending', NULL, NULL, NULL, 0, 1, 1)", true},
      {"inverted window", "('l', 6, 5, 'running', 'pending', NULL, NULL, NULL, 0, 1, 1)", false},
      {"unknown status", "('m', 0, 1, 'paused', 'pending', NULL, NULL, NULL, 0, 1, 1)", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refusal(db, insert + c.sql).empty(), c.accepted) << c.name;
  }
}

TEST(DreamTables, FrozenInputsKeepTextExactlyWhileActiveAndEachArrivalOnce) {
  testing::TempDir dir;
  Connection db = migrated(dir);
  add_cycle(db, "c1");
  add_cycle(db, "c2");
  const std::string insert =
      "INSERT INTO dream_cycle_inputs (cycle_id, arrival_seq, event_id, event_ts, source, content, disposition) VALUES ";
  EXPECT_EQ(refusal(db, insert + "('c1', 1, 10, 5, 'screen', 'text', 'active')"), "");
  EXPECT_EQ(refusal(db, insert + "('c1', 2, 11, 5, 'screen', NULL, 'deleted_explicit')"), "");
  EXPECT_NE(refusal(db, insert + "('c1', 3, 12, 5, 'screen', NULL, 'active')"), "") << "active without text";
  EXPECT_NE(refusal(db, insert + "('c1', 4, 13, 5, 'screen', 'text', 'deleted_explicit')"), "") << "tombstone with text";
  EXPECT_NE(refusal(db, insert + "('c2', 1, 14, 5, 'screen', 'text', 'active')"), "") << "arrival frozen twice";
  EXPECT_NE(refusal(db, insert + "('c1', 5, 10, 5, 'screen', 'text', 'active')"), "") << "event twice in a cycle";
  EXPECT_EQ(scalar_text(db, "SELECT disposition FROM dream_cycle_inputs WHERE arrival_seq = 1"), "active");
}

TEST(DreamTables, DeletingACycleRemovesEverythingRecordedForIt) {
  testing::TempDir dir;
  Connection db = migrated(dir);
  add_cycle(db, "gone", "running", "submitted", "batch-1");
  add_cycle(db, "kept", "running", "submitted", "batch-2");
  for (const char* id : {"gone", "kept"}) {
    const std::string cycle = id;
    const int64_t base = cycle == "gone" ? 0 : 100;
    run(db, "INSERT INTO dream_cycle_inputs (cycle_id, arrival_seq, event_id, event_ts, source, content) "
            "VALUES (?1, ?2, ?2, 5, 'screen', 'text')", cycle, base + 1);
    run(db, "INSERT INTO dream_batch_items (cycle_id, custom_id) VALUES (?1, 'item-0')", cycle);
    run(db, "INSERT INTO dream_brief_effects (cycle_id, date, notice_id) VALUES (?1, '2026-01-02', NULL)", cycle);
    run(db, "INSERT INTO dream_consolidation_contexts (cycle_id, manifest_json, roster, owners_json) "
            "VALUES (?1, '{}', 'roster', '{}')", cycle);
    run(db, "INSERT INTO dream_consolidation_context_events (cycle_id, event_id) VALUES (?1, 1)", cycle);
    run(db, "INSERT INTO dream_consolidation_context_states (cycle_id, state_table, state_id) VALUES (?1, 'people', 1)",
        cycle);
    run(db, "INSERT INTO dream_result_collections (cycle_id, provider_id, binding_digest, context_digest) "
            "VALUES (?1, 'batch', ?2, ?3)", cycle, kHexA, kHexB);
    run(db, "INSERT INTO dream_result_items (cycle_id, ordinal, custom_id, text) VALUES (?1, 0, 'item-0', 'body')",
        cycle);
  }

  run(db, "DELETE FROM dream_cycles WHERE cycle_id = 'gone'");

  for (const char* table : {"dream_cycle_inputs", "dream_batch_items", "dream_brief_effects",
                            "dream_consolidation_contexts", "dream_consolidation_context_events",
                            "dream_consolidation_context_states", "dream_result_collections", "dream_result_items"}) {
    EXPECT_EQ(column_texts(db, std::string("SELECT DISTINCT cycle_id FROM ") + table),
              (std::vector<std::string>{"kept"}))
        << table;
  }
}

TEST(DreamTables, ContextPayloadIsPresentExactlyWhileTheContextIsLive) {
  testing::TempDir dir;
  Connection db = migrated(dir);
  struct Case {
    const char* name;
    const char* values;  // roster, owners_json, invalidated, applied
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"live", "'r', '{}', 0, 0", true},
      {"live without roster", "NULL, '{}', 0, 0", false},
      {"invalidated tombstone", "NULL, NULL, 1, 0", true},
      {"applied tombstone", "NULL, NULL, 0, 1", true},
      {"invalidated keeping payload", "'r', '{}', 1, 0", false},
      {"roster of 65536 bytes", "printf('%.*c', 65536, 'x'), '{}', 0, 0", true},
      {"roster of 65537 bytes", "printf('%.*c', 65537, 'x'), '{}', 0, 0", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "c" + std::to_string(n++);
    add_cycle(db, id);
    EXPECT_EQ(refusal(db,
                      std::string("INSERT INTO dream_consolidation_contexts "
                                  "(cycle_id, manifest_json, roster, owners_json, invalidated, applied) VALUES (?1, '{}', ") +
                          c.values + ")",
                      id)
                  .empty(),
              c.accepted)
        << c.name;
  }
  add_cycle(db, "links");
  run(db, "INSERT INTO dream_consolidation_contexts (cycle_id, manifest_json, roster, owners_json) "
          "VALUES ('links', '{}', 'r', '{}')");
  EXPECT_NE(refusal(db, "INSERT INTO dream_consolidation_context_states (cycle_id, state_table, state_id) "
                        "VALUES ('links', 'commitments', 1)"),
            "");
}

TEST(JobLedger, OneRowPerCycleAndKind) {
  testing::TempDir dir;
  Connection db = migrated(dir);
  const std::string insert =
      "INSERT INTO job_runs (cycle_id, kind, state, input_from_ts, input_to_ts, updated_at) VALUES ";
  EXPECT_EQ(refusal(db, insert + "('20260101', 'consolidation', 'running', 0, 10, 1)"), "");
  EXPECT_EQ(refusal(db, insert + "('20260101', 'compression', 'done', 0, 10, 1)"), "");
  EXPECT_EQ(refusal(db, insert + "('20260102', 'consolidation', 'done', 0, 10, 1)"), "");
  EXPECT_NE(refusal(db, insert + "('20260101', 'consolidation', 'done', 0, 10, 2)"), "");
  EXPECT_NE(refusal(db, insert + "('20260103', 'consolidation', 'finished', 0, 10, 2)"), "");
  // The ledger stands alone: no cycle record is needed.
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM job_runs"), 3);
}

void add_summary(Connection& db, int64_t id, std::string_view level, int64_t start, int64_t end,
                 bool model = true, int is_dirty = 0, std::string_view model_name = "hour_summary/v2") {
  run(db,
      "INSERT INTO period_summaries (id, level, period_start_ms, period_end_ms, title, content, generation_mode, "
      "generation_model, generated, content_digest, is_dirty, generated_at_ms, created_at_ms, updated_at_ms) "
      "VALUES (?1, ?2, ?3, ?4, 'title', '- did things', ?5, ?6, ?7, 'digest', ?8, 1, 1, 1)",
      id, std::string(level), start, end, std::string(model ? "model" : "extractive"),
      model ? std::optional<std::string>(std::string(model_name)) : std::nullopt, model ? 1 : 0, is_dirty);
}

TEST(PeriodSummaries, OneSummaryPerWindowAndModeMatchesModel) {
  testing::TempDir dir;
  Connection db = migrated(dir);
  add_summary(db, 1, "hour", 0, 3600);
  const std::string insert =
      "INSERT INTO period_summaries (level, period_start_ms, period_end_ms, title, content, generation_mode, "
      "generation_model, generated, content_digest, generated_at_ms, created_at_ms, updated_at_ms) VALUES ";
  struct Case {
    const char* name;
    const char* values;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"same window again", "('hour', 0, 3600, 't', 'c', 'extractive', NULL, 0, 'd', 1, 1, 1)", false},
      {"same bounds, other level", "('day', 0, 3600, 't', 'c', 'extractive', NULL, 0, 'd', 1, 1, 1)", true},
      {"model without a name", "('hour', 3600, 7200, 't', 'c', 'model', NULL, 1, 'd', 1, 1, 1)", false},
      {"extractive with a name", "('hour', 3600, 7200, 't', 'c', 'extractive', 'm', 0, 'd', 1, 1, 1)", false},
      {"model not generated", "('hour', 3600, 7200, 't', 'c', 'model', 'm', 0, 'd', 1, 1, 1)", false},
      {"empty window", "('hour', 7200, 7200, 't', 'c', 'extractive', NULL, 0, 'd', 1, 1, 1)", false},
      {"unknown level", "('year', 0, 3600, 't', 'c', 'extractive', NULL, 0, 'd', 1, 1, 1)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(db, insert + c.values).empty(), c.accepted) << c.name;

  EXPECT_NE(refusal(db, "INSERT INTO period_summary_child_provenance (summary_id, child_summary_id) VALUES (1, 1)"), "")
      << "a summary citing itself";
  EXPECT_NE(refusal(db, "INSERT INTO period_summary_event_provenance (summary_id, event_id, weight) VALUES (1, 99, 1)"),
            "")
      << "provenance of a missing event";
}

TEST(PeriodSummaries, ProvenanceGoesWithTheSummaryAndTheEvent) {
  testing::TempDir dir;
  Connection db = migrated(dir);
  add_event(db, 1, 100);
  add_event(db, 2, 200);
  add_summary(db, 10, "hour", 0, 3600);
  add_summary(db, 11, "hour", 3600, 7200);
  add_summary(db, 20, "day", 0, 86400);
  run(db, "INSERT INTO period_summary_event_provenance (summary_id, event_id) VALUES (10, 1), (10, 2), (11, 2)");
  run(db, "INSERT INTO period_summary_child_provenance (summary_id, child_summary_id) VALUES (20, 10), (20, 11)");
  EXPECT_EQ(scalar_text(
                db, "SELECT quote(weight) FROM period_summary_event_provenance WHERE summary_id = 10 AND event_id = 1"),
            "1.0");

  run(db, "DELETE FROM event_log WHERE id = 2");
  EXPECT_EQ(column_texts(db, "SELECT summary_id || ':' || event_id FROM period_summary_event_provenance"),
            (std::vector<std::string>{"10:1"}));
  run(db, "DELETE FROM period_summaries WHERE id = 10");
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM period_summary_event_provenance"), 0);
  EXPECT_EQ(column_texts(db, "SELECT summary_id || ':' || child_summary_id FROM period_summary_child_provenance"),
            (std::vector<std::string>{"20:11"}));
}

// ---------------------------------------------------------------------------
// Triggers

TEST(PeriodSummaries, ResavedChildDirtiesOnlyTheParentsThatCitedIt) {
  testing::TempDir dir;
  Connection db = migrated(dir);
  add_summary(db, 10, "hour", 0, 3600);
  add_summary(db, 20, "day", 0, 86400);
  add_summary(db, 21, "day", 86400, 172800);
  run(db, "INSERT INTO period_summary_child_provenance (summary_id, child_summary_id) VALUES (20, 10)");
  run(db, "INSERT INTO period_summary_shard_runs (level, period_start_ms, period_end_ms, state, attempts, "
          "failure_class, updated_at_ms) VALUES ('day', 0, 86400, 'failed', 2, 'validation', 1), "
          "('day', 86400, 172800, 'done', 1, NULL, 1)");

  run(db, "UPDATE period_summaries SET content_digest = 'new', updated_at_ms = 5000 WHERE id = 10");

  EXPECT_EQ(
      column_texts(db, "SELECT id || ':' || is_dirty || ':' || quote(dirty_at_ms) FROM period_summaries ORDER BY id"),
      (std::vector<std::string>{"10:0:NULL", "20:1:5000", "21:0:NULL"}));
  EXPECT_EQ(column_texts(db,
                         "SELECT state || ':' || attempts || ':' || quote(failure_class) || ':' || updated_at_ms "
                         "FROM period_summary_shard_runs ORDER BY period_start_ms"),
            (std::vector<std::string>{"pending:2:NULL:5000", "done:1:NULL:1"}));
}

TEST(DreamTriggers, FinishingACycleDeletesItsConsolidationContext) {
  struct Case {
    const char* status;
    bool deleted;
  };
  for (const auto& c : std::vector<Case>{{"done", true}, {"abandoned", true}, {"failed", false}}) {
    SCOPED_TRACE(c.status);
    testing::TempDir dir;
    Connection db = migrated(dir);
    add_cycle(db, "c1");
    run(db, "INSERT INTO dream_consolidation_contexts (cycle_id, manifest_json, roster, owners_json) "
            "VALUES ('c1', '{}', 'roster', '{}')");
    run(db, "INSERT INTO dream_consolidation_context_events (cycle_id, event_id) VALUES ('c1', 1)");
    run(db, "INSERT INTO dream_consolidation_context_states (cycle_id, state_table, state_id) VALUES ('c1', 'projects', 2)");

    run(db, "UPDATE dream_cycles SET status = ?1 WHERE cycle_id = 'c1'", std::string(c.status));

    const int64_t expected = c.deleted ? 0 : 1;
    EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM dream_consolidation_contexts"), expected);
    EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM dream_consolidation_context_events"), expected);
    EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM dream_consolidation_context_states"), expected);
  }
}

// A submitted cycle with three expected results, one frozen input, a live
// context and an open collection.
Connection staged(const testing::TempDir& dir) {
  Connection db = migrated(dir);
  add_cycle(db, "c1", "running", "submitted", "batch-1");
  run(db, "UPDATE dream_cycles SET run_owner = 'owner', run_generation = 1, run_lease_until = ?1", kFarFuture);
  run(db, "INSERT INTO dream_batch_items (cycle_id, custom_id) VALUES ('c1', 'a'), ('c1', 'b'), ('c1', 'c')");
  run(db, "INSERT INTO dream_cycle_inputs (cycle_id, arrival_seq, event_id, event_ts, source, content) "
          "VALUES ('c1', 1, 10, 5, 'screen', 'text')");
  run(db, "INSERT INTO dream_consolidation_contexts (cycle_id, manifest_json, roster, owners_json) "
          "VALUES ('c1', '{\"m\":1}', 'roster', '{}')");
  run(db, "INSERT INTO dream_consolidation_context_events (cycle_id, event_id) VALUES ('c1', 10)");
  run(db, "INSERT INTO dream_consolidation_context_states (cycle_id, state_table, state_id) VALUES ('c1', 'people', 3)");
  run(db, "INSERT INTO dream_result_collections (cycle_id, provider_id, binding_digest, context_digest) "
          "VALUES ('c1', 'batch-1', ?1, ?2)", kHexA, kHexB);
  return db;
}

std::string stage_item(Connection& db, int64_t ordinal, std::string_view custom_id) {
  return refusal(db, "INSERT INTO dream_result_items (cycle_id, ordinal, custom_id, text) VALUES ('c1', ?1, ?2, 'body')",
                 ordinal, std::string(custom_id));
}

TEST(ResultStaging, ItemsArriveInTurnForExpectedIdsAndNeverChange) {
  testing::TempDir dir;
  Connection db = staged(dir);
  EXPECT_EQ(stage_item(db, 0, "a"), "");
  EXPECT_NE(stage_item(db, 1, "unexpected").find("invalid Dream result item"), std::string::npos);
  EXPECT_NE(stage_item(db, 2, "b").find("invalid Dream result item"), std::string::npos) << "ordinal out of turn";
  EXPECT_NE(stage_item(db, 1, "a"), "") << "custom id staged twice";
  EXPECT_EQ(scalar_int(db, "SELECT count FROM dream_result_collections"), 1);
  EXPECT_EQ(stage_item(db, 1, "b"), "");
  EXPECT_EQ(scalar_int(db, "SELECT count FROM dream_result_collections"), 2);

  EXPECT_NE(refusal(db, "UPDATE dream_result_items SET text = 'other' WHERE ordinal = 0")
                .find("staged Dream result is immutable"),
            std::string::npos);
  EXPECT_NE(refusal(db, "INSERT INTO dream_result_items (cycle_id, ordinal, custom_id, text, error) "
                        "VALUES ('c1', 2, 'c', 'body', 'failed')"),
            "")
      << "both text and error";

  run(db, "UPDATE dream_result_collections SET complete = 1, digest = ?1", kHexA);
  EXPECT_NE(stage_item(db, 2, "c").find("invalid Dream result item"), std::string::npos) << "complete collection";
}

TEST(ResultStaging, AnySourceChangeInvalidatesAndErasesTheResults) {
  const std::vector<std::pair<const char*, const char*>> changes = {
      {"input rewritten", "UPDATE dream_cycle_inputs SET content = 'changed'"},
      {"input deleted", "DELETE FROM dream_cycle_inputs"},
      {"expected id added", "INSERT INTO dream_batch_items (cycle_id, custom_id) VALUES ('c1', 'd')"},
      {"expected id deleted", "DELETE FROM dream_batch_items WHERE custom_id = 'c'"},
      {"context invalidated", "UPDATE dream_consolidation_contexts SET invalidated = 1, roster = NULL, owners_json = NULL"},
      {"manifest changed", "UPDATE dream_consolidation_contexts SET manifest_json = '{\"m\":2}'"},
      {"roster changed", "UPDATE dream_consolidation_contexts SET roster = 'other roster'"},
      {"context deleted", "DELETE FROM dream_consolidation_contexts"},
      {"event link added", "INSERT INTO dream_consolidation_context_events (cycle_id, event_id) VALUES ('c1', 11)"},
      {"event link removed", "DELETE FROM dream_consolidation_context_events"},
      {"state link added", "INSERT INTO dream_consolidation_context_states VALUES ('c1', 'projects', 4)"},
      {"state link removed", "DELETE FROM dream_consolidation_context_states"},
      {"window moved", "UPDATE dream_cycles SET input_to_ts = 9000"},
      {"arrival mark moved", "UPDATE dream_cycles SET snapshot_max_arrival_seq = 7"},
      {"batch id replaced", "UPDATE dream_cycles SET provider_batch_id = 'batch-2'"},
  };
  for (const auto& [name, sql] : changes) {
    SCOPED_TRACE(name);
    testing::TempDir dir;
    Connection db = staged(dir);
    ASSERT_EQ(stage_item(db, 0, "a"), "");
    ASSERT_EQ(stage_item(db, 1, "b"), "");

    run(db, sql);

    EXPECT_EQ(scalar_int(db, "SELECT invalidated FROM dream_result_collections"), 1);
    EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM dream_result_items"), 0);
    EXPECT_NE(stage_item(db, 2, "c"), "") << "an invalidated collection takes nothing more";
  }
}

TEST(ResultStaging, UnrelatedChangesLeaveTheResultsAlone) {
  testing::TempDir dir;
  Connection db = staged(dir);
  ASSERT_EQ(stage_item(db, 0, "a"), "");
  run(db, "UPDATE dream_cycles SET updated_at = 99, failure_count = 1");
  run(db, "UPDATE dream_cycles SET input_to_ts = input_to_ts");
  run(db, "UPDATE dream_consolidation_contexts SET roster = roster");
  add_cycle(db, "other");
  run(db, "INSERT INTO dream_batch_items (cycle_id, custom_id) VALUES ('other', 'a')");
  EXPECT_EQ(scalar_int(db, "SELECT invalidated FROM dream_result_collections"), 0);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM dream_result_items"), 1);
}

// Brings the staged collection of `staged` to the point where it is being applied by (owner, 1).
void start_applying(Connection& db) {
  ASSERT_EQ(stage_item(db, 0, "a"), "");
  run(db, "UPDATE dream_result_collections SET complete = 1, digest = ?1, acknowledged = 1, applying = 1, "
          "applying_owner = 'owner', applying_generation = 1", kHexA);
}

TEST(ResultStaging, ACollectionBeingAppliedSurvivesSourceChangesButNotANewLease) {
  testing::TempDir dir;
  Connection db = staged(dir);
  start_applying(db);

  run(db, "UPDATE dream_cycle_inputs SET content = 'changed'");
  run(db, "DELETE FROM dream_consolidation_context_events");
  EXPECT_EQ(scalar_text(db, "SELECT invalidated || applying FROM dream_result_collections"), "01");
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM dream_result_items"), 1);

  run(db, "UPDATE dream_cycles SET run_lease_until = ?1", kFarFuture + 1);  // renewing the same lease
  EXPECT_EQ(scalar_text(db, "SELECT invalidated || applying FROM dream_result_collections"), "01");

  run(db, "UPDATE dream_cycles SET run_owner = 'other', run_generation = 2");
  EXPECT_EQ(scalar_text(db,
                        "SELECT invalidated || applying || quote(applying_owner) || quote(applying_generation) "
                        "FROM dream_result_collections"),
            "10NULLNULL");
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM dream_result_items"), 0);
}

TEST(ResultStaging, FinishingTheCycleStopsApplicationAndErasesTheItems) {
  struct Case {
    const char* status;
    int invalidated;
  };
  for (const auto& c : std::vector<Case>{{"done", 0}, {"abandoned", 1}}) {
    SCOPED_TRACE(c.status);
    testing::TempDir dir;
    Connection db = staged(dir);
    start_applying(db);
    // Without a context: deleting one is a source change of its own.
    run(db, "DELETE FROM dream_consolidation_contexts");
    ASSERT_EQ(scalar_int(db, "SELECT invalidated FROM dream_result_collections"), 0);

    run(db, "UPDATE dream_cycles SET status = ?1, run_owner = 'owner', run_generation = 1", std::string(c.status));

    EXPECT_EQ(scalar_text(db,
                          "SELECT invalidated || '|' || applying || '|' || quote(applying_owner) || '|' || digest "
                          "FROM dream_result_collections"),
              std::to_string(c.invalidated) + "|0|NULL|" + kHexA);
    EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM dream_result_items"), 0);
  }
}

TEST(DreamTriggers, FreezeCoverageMarkerFollowsCoverageChangesOnly) {
  testing::TempDir dir;
  Connection db = migrated(dir);
  struct Case {
    const char* name;
    const char* sql;
    bool renewed;
  };
  const std::vector<Case> cases = {
      {"cycle frozen",
       "INSERT INTO dream_cycles (cycle_id, input_from_ts, input_to_ts, status, batch_stage, "
       "snapshot_max_arrival_seq, created_at, updated_at) VALUES ('c1', 0, 100, 'running', 'pending', 0, 1, 1)",
       true},
      {"lease taken", "UPDATE dream_cycles SET run_owner = 'o', run_lease_until = 5, run_generation = 1", false},
      {"failed", "UPDATE dream_cycles SET status = 'failed', failure_count = 1, run_owner = NULL, run_lease_until = NULL",
       false},
      {"window cut", "UPDATE dream_cycles SET input_to_ts = 50", true},
      {"window unchanged", "UPDATE dream_cycles SET input_to_ts = 50", false},
      {"abandoned", "UPDATE dream_cycles SET status = 'abandoned', batch_stage = 'abandoned'", true},
      {"carried", "UPDATE dream_cycles SET coverage_carried = 1", true},
      {"touched", "UPDATE dream_cycles SET updated_at = 7", false},
      {"deleted", "DELETE FROM dream_cycles", true},
  };
  for (const auto& c : cases) {
    const std::string before = marker(db, "freeze_coverage");
    run(db, c.sql);
    EXPECT_EQ(marker(db, "freeze_coverage") != before, c.renewed) << c.name;
  }
}

TEST(TimelineTriggers, HoursRevisionFollowsCleanModelHoursChatLinesAndEvidence) {
  testing::TempDir dir;
  Connection db = migrated(dir);
  add_event(db, 1, 100);
  add_event(db, 2, 200);
  run(db, "INSERT INTO chat_threads (id, created_at_ms, updated_at_ms) VALUES (1, 1, 1)");
  struct Case {
    const char* name;
    const char* sql;
    bool renewed;
  };
  const std::string summary =
      "INSERT INTO period_summaries (id, level, period_start_ms, period_end_ms, title, content, generation_mode, "
      "generation_model, generated, content_digest, is_dirty, generated_at_ms, created_at_ms, updated_at_ms) VALUES ";
  const std::vector<std::string> sql_texts = {
      summary + "(1, 'hour', 0, 3600000, 't', '- a', 'model', 'm', 1, 'd', 0, 1, 1, 1)",
      summary + "(2, 'hour', 3600000, 7200000, 't', '- a', 'extractive', NULL, 0, 'd', 0, 1, 1, 1)",
      summary + "(3, 'hour', 7200000, 10800000, 't', '- a', 'model', 'm', 1, 'd', 1, 1, 1, 1)",
      summary + "(4, 'day', 0, 86400000, 't', '- a', 'model', 'm', 1, 'd', 0, 1, 1, 1)",
  };
  const std::vector<Case> cases = {
      {"clean model hour saved", sql_texts[0].c_str(), true},
      {"extractive hour saved", sql_texts[1].c_str(), false},
      {"dirty model hour saved", sql_texts[2].c_str(), false},
      {"model day saved", sql_texts[3].c_str(), false},
      {"hour title changed", "UPDATE period_summaries SET title = 'other' WHERE id = 1", false},
      {"hour content rewritten unchanged", "UPDATE period_summaries SET content = content WHERE id = 1", false},
      {"hour content changed", "UPDATE period_summaries SET content = '- b' WHERE id = 1", true},
      {"extractive hour content changed", "UPDATE period_summaries SET content = '- b' WHERE id = 2", false},
      {"dirty hour cleaned", "UPDATE period_summaries SET is_dirty = 0 WHERE id = 3", true},
      {"hour evidence added", "INSERT INTO period_summary_event_provenance (summary_id, event_id) VALUES (1, 1)", true},
      {"day evidence added", "INSERT INTO period_summary_event_provenance (summary_id, event_id) VALUES (4, 1)", false},
      {"hour evidence weight changed", "UPDATE period_summary_event_provenance SET weight = 0.5 WHERE summary_id = 1",
       false},
      {"hour evidence moved", "UPDATE period_summary_event_provenance SET event_id = 2 WHERE summary_id = 1", true},
      {"hour evidence removed", "DELETE FROM period_summary_event_provenance WHERE summary_id = 1", true},
      {"chat line added",
       "INSERT INTO timeline_chat_lines (id, thread_id, period_start_ms, period_end_ms, line) "
       "VALUES (1, 1, 0, 3600000, 'asked')",
       true},
      {"chat line rewritten unchanged", "UPDATE timeline_chat_lines SET line = line", false},
      {"chat line changed", "UPDATE timeline_chat_lines SET line = 'asked again'", true},
      {"chat thread deleted", "DELETE FROM chat_threads", true},
      {"extractive hour deleted", "DELETE FROM period_summaries WHERE id = 2", false},
      {"clean model hour deleted", "DELETE FROM period_summaries WHERE id = 1", true},
  };
  for (const auto& c : cases) {
    const std::string before = marker(db, "timeline_hours");
    run(db, c.sql);
    EXPECT_EQ(marker(db, "timeline_hours") != before, c.renewed) << c.name;
  }
}

TEST(TimelineTriggers, ChangedOrDeletedSummaryDropsOverlappingCachedDaysAndItsSeal) {
  testing::TempDir dir;
  Connection db = migrated(dir);
  add_summary(db, 1, "hour", 5000, 6000);
  add_summary(db, 2, "hour", 20000, 21000);
  for (int64_t id : {1, 2}) {
    run(db, "INSERT INTO timeline_hour_bindings (summary_id, owner_digest, event_ids_json, source_digest, body_digest) "
            "VALUES (?1, ?2, '[1]', ?2, ?2)", id, kHexA);
  }
  // Days: [0, 10000) holds hour 1, [10000, 20000) only touches hour 2's start, [20000, 30000) holds hour 2.
  for (int64_t start : {0, 10000, 20000}) {
    run(db, "INSERT INTO timeline_day_summaries (period_start_ms, period_end_ms, input_digest, bullets_json, "
            "follow_ups_json, generated_at_ms) VALUES (?1, ?1 + 10000, 'digest', '[]', '[]', 1)", start);
    run(db, "INSERT INTO timeline_day_bindings (period_start_ms, period_end_ms, owner_digest, input_digest, "
            "source_digest, body_digest) VALUES (?1, ?1 + 10000, ?2, 'digest', ?2, ?2)", start, kHexA);
  }

  run(db, "UPDATE period_summaries SET title = 'retitled' WHERE id = 1");
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM timeline_day_summaries"), 3) << "title is not part of a day";

  run(db, "UPDATE period_summaries SET content = '- rewritten' WHERE id = 1");
  EXPECT_EQ(column_texts(db, "SELECT summary_id FROM timeline_hour_bindings"), (std::vector<std::string>{"2"}));
  EXPECT_EQ(column_texts(db, "SELECT period_start_ms FROM timeline_day_summaries ORDER BY 1"),
            (std::vector<std::string>{"10000", "20000"}));
  EXPECT_EQ(column_texts(db, "SELECT period_start_ms FROM timeline_day_bindings ORDER BY 1"),
            (std::vector<std::string>{"10000", "20000"}));

  run(db, "DELETE FROM period_summaries WHERE id = 2");
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM timeline_hour_bindings"), 0);
  EXPECT_EQ(column_texts(db, "SELECT period_start_ms FROM timeline_day_summaries"),
            (std::vector<std::string>{"10000"}));
  EXPECT_EQ(column_texts(db, "SELECT period_start_ms FROM timeline_day_bindings"), (std::vector<std::string>{"10000"}));
}

TEST(AboutProfileTriggers, CitedDaySummaryChangeWithdrawsThePublishedProfile) {
  struct Case {
    const char* name;
    const char* change;
    const char* sources;
    const char* attempt;
    const char* state;
    const char* expected;  // summary|sources_json|attempt_sources_json|state|provider_batch_id
  };
  const std::vector<Case> cases = {
      {"cited summary deleted", "DELETE FROM period_summaries WHERE id = 7", R"(["daily_period_v1",[[7,"d"]]])", "[]",
       "complete", "NULL|[]|[]|pending|NULL"},
      {"cited summary dirtied", "UPDATE period_summaries SET is_dirty = 1 WHERE id = 7",
       R"(["daily_period_v1",[[8,"e"],[7,"d"]]])", R"(["daily_period_v1",[[8,"e"]]])", "failed",
       "NULL|[]|[]|pending|NULL"},
      {"attempt's summary deleted while generating", "DELETE FROM period_summaries WHERE id = 7", "[]",
       R"(["daily_period_v1",[[7,"d"]]])", "generating",
       R"(NULL|[]|["daily_period_v1",[[7,"d"]]]|generating|'batch')"},
      {"other summary deleted", "DELETE FROM period_summaries WHERE id = 8", R"(["daily_period_v1",[[7,"d"]]])", "[]",
       "complete", R"('{"about":[]}'|["daily_period_v1",[[7,"d"]]]|[]|complete|'batch')"},
      {"bootstrap manifest naming the same id", "DELETE FROM period_summaries WHERE id = 7",
       R"(["bootstrap_v1",[["day",7,"x"]]])", "[]", "complete",
       R"('{"about":[]}'|["bootstrap_v1",[["day",7,"x"]]]|[]|complete|'batch')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    Connection db = migrated(dir);
    add_summary(db, 7, "day", 0, 86400000, true, 0, "daily_activity_summary/m");
    add_summary(db, 8, "day", 86400000, 172800000, true, 0, "daily_activity_summary/m");
    run(db,
        "INSERT INTO about_profile_generation (id, summary, sources_json, attempt_sources_json, state, created_at, "
        "updated_at, provider_batch_id, last_success_at) VALUES (1, '{\"about\":[]}', ?1, ?2, ?3, 1, 1, 'batch', 1)",
        std::string(c.sources), std::string(c.attempt), std::string(c.state));

    run(db, c.change);

    EXPECT_EQ(
        scalar_text(db,
                    "SELECT quote(summary) || '|' || sources_json || '|' || attempt_sources_json || '|' || state || "
                    "'|' || quote(provider_batch_id) FROM about_profile_generation"),
        c.expected);
  }
}

TEST(AboutProfileTriggers, NewRequestIdClearsEarlierGrantsAndTheRowIsSingle) {
  testing::TempDir dir;
  Connection db = migrated(dir);
  run(db, "INSERT INTO about_profile_generation (id, created_at, updated_at, authority_owner_reset, authority_context, "
          "background_revision) VALUES (1, 1, 1, ?1, ?1, ?2)", kHexA, std::string(32, 'c'));
  EXPECT_EQ(scalar_int(db,
                       "SELECT length(request_id) = 32 AND request_id NOT GLOB '*[^0-9a-f]*' "
                       "FROM about_profile_generation"),
            1);
  run(db, "UPDATE about_profile_generation SET request_id = request_id, state = 'pending'");
  EXPECT_EQ(
      scalar_text(db,
                  "SELECT quote(authority_context) || '|' || quote(background_revision) FROM about_profile_generation"),
      "'" + kHexA + "'|'" + std::string(32, 'c') + "'");

  run(db, "UPDATE about_profile_generation SET request_id = 'fresh'");
  EXPECT_EQ(scalar_text(db,
                        "SELECT quote(authority_context) || '|' || quote(background_revision) || '|' || "
                        "quote(authority_owner_reset) FROM about_profile_generation"),
            "NULL|NULL|'" + kHexA + "'");

  EXPECT_NE(refusal(db, "INSERT INTO about_profile_generation (id, created_at, updated_at) VALUES (2, 1, 1)"), "");
  EXPECT_NE(refusal(db, "UPDATE about_profile_generation SET background_revision = ?1", std::string(32, 'C')), "");
  EXPECT_NE(refusal(db, "UPDATE about_profile_generation SET summary = '   '"), "");
}

TEST(BriefTriggers, WritesOfABriefAreJournaledForItsSearchDocument) {
  testing::TempDir dir;
  Connection db = migrated(dir);
  const std::string journal =
      "SELECT invalidation_kind || '|' || quote(required_owner_updated_after_ms) || '|' || invalidated_at_ms "
      "FROM search_document_invalidations WHERE source_table = 'briefs' AND source_id = '2026-01-02'";
  run(db, "INSERT INTO briefs (date, payload, generated, built_at) VALUES ('2026-01-02', '{}', 0, 100)");
  EXPECT_EQ(scalar_text(db, journal), "source_changed|NULL|100");
  run(db, "UPDATE briefs SET payload = '{\"a\":1}', built_at = 200");
  EXPECT_EQ(scalar_text(db, journal), "source_changed|100|200");
  run(db, "DELETE FROM briefs");
  EXPECT_EQ(scalar_text(db, journal), "source_delete|NULL|200");
}

TEST(DailyActivityJobs, ManifestMustBeAJsonArrayAndDigestsUnique) {
  testing::TempDir dir;
  Connection db = migrated(dir);
  const std::string insert =
      "INSERT INTO daily_activity_summary_jobs (local_date, period_start_ms, period_end_ms, input_digest, sources_json, "
      "created_at, updated_at) VALUES ";
  EXPECT_EQ(refusal(db, insert + "('2026-01-02', 0, 86400000, 'd1', '[]', 1, 1)"), "");
  EXPECT_EQ(refusal(db, insert + "('2026-01-02', 0, 86400000, 'd2', '[{\"event_id\":1}]', 1, 1)"), "");
  EXPECT_NE(refusal(db, insert + "('2026-01-02', 0, 86400000, 'd1', '[]', 1, 1)"), "") << "same digest twice";
  EXPECT_NE(refusal(db, insert + "('2026-01-03', 0, 86400000, 'd3', '{}', 1, 1)"), "") << "object manifest";
  EXPECT_NE(refusal(db, insert + "('2026-01-03', 0, 86400000, 'd4', 'not json', 1, 1)"), "") << "malformed manifest";
  EXPECT_NE(refusal(db, insert + "('2026-01-03', 5, 5, 'd5', '[]', 1, 1)"), "") << "empty day";
  EXPECT_EQ(column_texts(db,
                         "SELECT state || ':' || (request_id NOT GLOB '*[^0-9a-f]*' AND length(request_id) = 32) "
                         "FROM daily_activity_summary_jobs ORDER BY id"),
            (std::vector<std::string>{"pending:1", "pending:1"}));
  EXPECT_EQ(scalar_int(db, "SELECT count(DISTINCT request_id) FROM daily_activity_summary_jobs"), 2);
}

}  // namespace
}  // namespace ombrix_memory
