#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "ombrix_memory/migrations.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/migrate_to.h"
#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_memory {
namespace {

using sqlite::Connection;
using testing::migrate_rest;
using testing::run_batch;
using testing::scalar_int;
using testing::scalar_text;
using testing::TempDir;

bool succeeds(Connection& db, const std::string& sql) { return db.execute_batch(sql).has_value(); }

// A database at the current schema version.
class Migrated : public testing::MigratedMemoryTest {};

// Every row of a table, values quoted, in primary-key order: equal texts mean equal rows.
std::string dump(Connection& db, const std::string& table, const std::string& columns, const std::string& order) {
  return scalar_text(db, "SELECT group_concat(r, char(10)) FROM (SELECT concat_ws('|', " + columns + ") AS r FROM " +
                             table + " ORDER BY " + order + ")");
}

constexpr const char* kLocalWriteColumns =
    "quote(id), quote(kind), quote(source), quote(source_id), quote(include_transcript), quote(format), quote(folder), "
    "quote(name), quote(origin), quote(status), quote(path), quote(bytes), quote(content_xxh64), quote(error), "
    "quote(created_at), quote(updated_at)";

TEST(LocalWritesRebuild, KeepsEveryRowOfBothTablesAndTheirTie) {
  TempDir dir;
  auto db = testing::open_encrypted(dir / "memory.db");
  testing::migrate_to(db, 114);
  run_batch(
      db,
      "INSERT INTO local_writes (id, source, source_id, include_transcript, format, folder, name, origin, status, "
      "created_at, updated_at) VALUES "
      "(3, 'meeting_recap', 41, 1, 'md', '/Users/a/Exports', 'standup', 'ui', 'writing', 1000, 1000), "
      "(7, 'meeting_recap', 42, 2, 'csv', '/Users/a/Exports', 'minutes', 'api', 'awaiting_confirm', 2000, 2000), "
      "(9, 'meeting_recap', 43, 0, 'md', '/Users/a/Exports', 'retro', 'api', 'cancelled', 3000, 3500);"
      "UPDATE local_writes SET status = 'written', path = '/Users/a/Exports/standup.md', bytes = 512, "
      "content_xxh64 = '00ff00ff00ff00ff', updated_at = 1200 WHERE id = 3;"
      "INSERT INTO local_writes (id, source, source_id, format, folder, name, origin, status, error, created_at, "
      "updated_at) VALUES (12, 'meeting_recap', 44, 'md', '/tmp', 'x', 'ui', 'failed', 'disk full', 4000, 4100);"
      "INSERT INTO local_write_intents (write_id, sealed_intent) VALUES (3, x'01'), (7, zeroblob(65536)), "
      "(12, x'deadbeef');");
  const std::string writes = dump(db, "local_writes", kLocalWriteColumns, "id");
  const std::string intents = dump(db, "local_write_intents", "write_id, hex(sealed_intent)", "write_id");

  migrate_rest(db);

  EXPECT_EQ(dump(db, "local_writes", kLocalWriteColumns, "id"), writes);
  EXPECT_EQ(dump(db, "local_write_intents", "write_id, hex(sealed_intent)", "write_id"), intents);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM pragma_foreign_key_check"), 0);
  EXPECT_EQ(scalar_text(db, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM temp.sqlite_master"), 0)
      << "the rebuild leaves no scratch table behind";
  EXPECT_EQ(scalar_text(db, "SELECT group_concat(name) FROM pragma_index_list('local_writes') WHERE origin = 'c'"),
            "idx_local_writes_status");

  // The rebuilt intents still hang off their write.
  run_batch(db, "DELETE FROM local_writes WHERE id = 7");
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM local_write_intents WHERE write_id = 7"), 0);
  EXPECT_FALSE(succeeds(db, "INSERT INTO local_write_intents VALUES (99, x'01')"));
}

TEST(LocalWritesRebuild, RefusesAnUnexpectedShapeInsteadOfLosingIt) {
  TempDir dir;
  auto db = testing::open_encrypted(dir / "memory.db");
  testing::migrate_to(db, 114);
  // A trigger the rebuild does not know about would be dropped with the table.
  run_batch(db, "CREATE TRIGGER stray AFTER INSERT ON local_writes BEGIN SELECT 1; END;");
  EXPECT_FALSE(migrate_and_check(db));
  EXPECT_EQ(schema_version(db).value(), 114u);
}

struct WorldModelCase {
  const char* values;  // source, source_id, include_transcript, format, origin
  bool accepted;
};

void PrintTo(const WorldModelCase& c, std::ostream* out) { *out << "(" << c.values << ")"; }

class WorldModelRows : public Migrated, public ::testing::WithParamInterface<WorldModelCase> {};

TEST_P(WorldModelRows, FollowTheTableConstraint) {
  const std::string sql =
      "INSERT INTO local_writes (source, source_id, include_transcript, format, origin, folder, name, status, "
      "created_at, updated_at) VALUES (" +
      std::string(GetParam().values) + ", '/f', 'n', 'written', 1, 1)";
  EXPECT_EQ(succeeds(db_, sql), GetParam().accepted) << sql;
}

INSTANTIATE_TEST_SUITE_P(LocalWrites, WorldModelRows,
                         ::testing::Values(WorldModelCase{"'world_model', 0, 0, 'md', 'ui'", true},
                                           WorldModelCase{"'world_model', 5, 0, 'md', 'ui'", false},
                                           WorldModelCase{"'world_model', 0, 1, 'md', 'ui'", false},
                                           WorldModelCase{"'world_model', 0, 0, 'csv', 'ui'", false},
                                           WorldModelCase{"'world_model', 0, 0, 'md', 'api'", false},
                                           WorldModelCase{"'meeting_recap', 5, 1, 'csv', 'api'", true},
                                           WorldModelCase{"'calendar', 0, 0, 'md', 'ui'", false}));

using ChatState = Migrated;

TEST_F(ChatState, HoldsOneRowThatFollowsItsThread) {
  EXPECT_EQ(dump(db_, "chat_state", "quote(id), quote(active_thread_id)", "id"), "1|NULL");
  EXPECT_FALSE(succeeds(db_, "INSERT INTO chat_state (id, active_thread_id) VALUES (2, NULL)"));
  EXPECT_FALSE(succeeds(db_, "UPDATE chat_state SET id = 2"));

  run_batch(
      db_,
      "INSERT INTO chat_threads (id, created_at_ms, updated_at_ms) VALUES (1, 10, 10), (2, 20, 20);"
      "INSERT INTO chat_messages (thread_id, pos, role, text, ts) VALUES (1, 0, 'me', 'hi', 11), (1, 1, 'ombrix', "
      "'yo', 12),"
      " (2, 0, 'me', 'other', 21);"
      "UPDATE chat_state SET active_thread_id = 1 WHERE id = 1;");
  EXPECT_FALSE(succeeds(db_, "UPDATE chat_state SET active_thread_id = 42 WHERE id = 1"));
  EXPECT_FALSE(succeeds(db_, "INSERT INTO chat_messages (thread_id, pos, role, text) VALUES (2, 1, 'assistant', 'x')"));

  run_batch(db_, "DELETE FROM chat_threads WHERE id = 1");
  EXPECT_EQ(dump(db_, "chat_state", "quote(id), quote(active_thread_id)", "id"), "1|NULL");
  EXPECT_EQ(dump(db_, "chat_messages", "thread_id, pos", "thread_id, pos"), "2|0");
}

using ClarifyQuestions = Migrated;

std::string question(int64_t id, const std::string& run_kind, int64_t run_id, const std::string& status) {
  const bool answered = status == "answered";
  return "INSERT INTO clarify_questions (id, run_kind, run_id, question, free_text, status, answer, answer_origin, "
         "created_at, deadline_at) VALUES (" +
         std::to_string(id) + ", '" + run_kind + "', " + std::to_string(run_id) + ", 'Which Sam?', 1, '" + status +
         "', " + (answered ? "'Sam Lee', 'ui'" : "NULL, NULL") + ", 100, 200)";
}

TEST_F(ClarifyQuestions, AllowAtMostOneOpenQuestionPerRun) {
  run_batch(db_, question(1, "skill_run", 7, "awaiting_input"));
  EXPECT_FALSE(succeeds(db_, question(2, "skill_run", 7, "awaiting_input")));
  // Another run, another kind of run with the same id, and closed questions of the same run are all fine.
  run_batch(db_, question(3, "skill_run", 8, "awaiting_input"));
  run_batch(db_, question(4, "chat", 7, "awaiting_input"));
  run_batch(db_, question(5, "skill_run", 7, "expired"));
  run_batch(db_, question(6, "skill_run", 7, "answered"));
  run_batch(db_, question(7, "skill_run", 7, "cancelled"));
  // Reopening a closed question while another is open is refused too.
  EXPECT_FALSE(succeeds(db_, "UPDATE clarify_questions SET status = 'awaiting_input' WHERE id = 5"));

  // Once the open one is answered, the run may ask again.
  run_batch(
      db_,
      "UPDATE clarify_questions SET status = 'answered', answer = 'Sam Ortiz', answer_origin = 'api' WHERE id = 1");
  run_batch(db_, question(2, "skill_run", 7, "awaiting_input"));
  EXPECT_EQ(scalar_int(db_,
                       "SELECT count(*) FROM clarify_questions WHERE run_kind = 'skill_run' AND run_id = 7 AND "
                       "status = 'awaiting_input'"),
            1);
}

TEST_F(ClarifyQuestions, TieAnAnswerToTheAnsweredStatus) {
  // An answered row must carry answer and origin; no other row may carry both.
  EXPECT_FALSE(succeeds(db_,
                        "INSERT INTO clarify_questions (id, run_kind, run_id, question, free_text, status, answer, "
                        "created_at, deadline_at) VALUES (1, 'notch', 1, 'q', 1, 'answered', 'a', 100, 200)"));
  EXPECT_FALSE(succeeds(db_,
                        "INSERT INTO clarify_questions (id, run_kind, run_id, question, free_text, status, answer, "
                        "answer_origin, created_at, deadline_at) VALUES (1, 'notch', 1, 'q', 1, 'expired', 'a', "
                        "'ui', 100, 200)"));
  EXPECT_FALSE(succeeds(db_,
                        "INSERT INTO clarify_questions (id, run_kind, run_id, question, free_text, status, "
                        "created_at, deadline_at) VALUES (1, 'notch', 1, 'q', 1, 'awaiting_input', 200, 200)"));
}

TEST_F(ClarifyQuestions, ProvenanceFreezesTheQuestionButNotItsAnswer) {
  const std::string hex(64, 'a');
  run_batch(db_,
            "INSERT INTO skill_runs (id, skill, level, origin, status, created_at, updated_at) VALUES "
            "(7, 'triage', 'L2', 'ui', 'running', 1, 1);" +
                question(1, "skill_run", 7, "awaiting_input") + ";" + question(2, "notch", 7, "awaiting_input"));
  const std::string provenance = "INSERT INTO clarify_question_provenance VALUES ({q}, 7, 1, '" + hex + "', '[]', '" +
                                 hex + "', '" + hex + "', '" + hex + "', '" + hex + "')";
  auto for_question = [&](int q) {
    std::string sql = provenance;
    sql.replace(sql.find("{q}"), 3, std::to_string(q));
    return sql;
  };
  EXPECT_FALSE(succeeds(db_, for_question(2))) << "a notch question has no skill-run provenance";
  run_batch(db_, for_question(1));
  EXPECT_FALSE(succeeds(db_, "UPDATE clarify_question_provenance SET run_generation = 2"));
  EXPECT_FALSE(succeeds(db_, "UPDATE clarify_questions SET question = 'Which Sam, really?' WHERE id = 1"));
  run_batch(db_,
            "UPDATE clarify_questions SET status = 'answered', answer = 'Sam Lee', answer_origin = 'mcp', "
            "resolved_at = 150 WHERE id = 1");
  run_batch(db_, "UPDATE clarify_questions SET question = 'free to edit' WHERE id = 2");

  run_batch(db_, "DELETE FROM skill_runs WHERE id = 7");
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM clarify_question_provenance"), 0);
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM clarify_questions"), 2) << "questions outlive their run";
}

TEST(SkillRunGenerations, CountEveryStartOfARun) {
  testing::MigratedMemory memory;
  auto& db = memory.db();
  run_batch(db,
            "INSERT INTO skill_runs (id, skill, level, origin, status, created_at, updated_at) VALUES "
            "(1, 's', 'L1', 'ui', 'pending', 1, 1);"
            "UPDATE skill_runs SET status = 'running' WHERE id = 1;"
            "UPDATE skill_runs SET status = 'running', updated_at = 2 WHERE id = 1;");
  EXPECT_EQ(scalar_int(db, "SELECT generation FROM skill_run_generations WHERE run_id = 1"), 1)
      << "staying in running is not a new start";
  run_batch(db,
            "UPDATE skill_runs SET status = 'pending' WHERE id = 1;"
            "UPDATE skill_runs SET status = 'running' WHERE id = 1;");
  EXPECT_EQ(scalar_int(db, "SELECT generation FROM skill_run_generations WHERE run_id = 1"), 2);
}

using BriefGenerationTriggers = Migrated;

constexpr const char* kDigest64 = "'0000000000000000000000000000000000000000000000000000000000000000'";

std::string new_job(const std::string& table, const std::string& date, const std::string& state) {
  return "INSERT INTO " + table +
         " (date, input_from_ts, input_to_ts, output_language, sources_json, state, created_at, updated_at) VALUES ('" +
         date + "', 0, 10, 'en', '[[1,\"00000000000000ff\"]]', '" + state + "', 5, 5)";
}

std::string binding_for(const std::string& table, const std::string& date) {
  return "INSERT INTO " + table + " (request_id, owner_reset_digest, context_digest, version) SELECT request_id, " +
         kDigest64 + ", " + kDigest64 + ", 1 FROM " +
         (table == "brief_request_bindings" ? "brief_generation" : "wrap_generation") + " WHERE date = '" + date + "'";
}

TEST_F(BriefGenerationTriggers, GiveEveryNewJobItsOwnRequestIdentity) {
  for (const char* table : {"brief_generation", "wrap_generation"}) {
    SCOPED_TRACE(table);
    run_batch(db_, new_job(table, "2026-03-01", "pending") + ";" + new_job(table, "2026-03-02", "pending"));
    EXPECT_EQ(scalar_int(db_, std::string("SELECT count(DISTINCT request_id) FROM ") + table +
                                  " WHERE length(request_id) = 32 AND request_id NOT GLOB '*[^0-9a-f]*'"),
              2);
    EXPECT_EQ(scalar_int(db_, std::string("SELECT generation FROM ") + table + " WHERE date = '2026-03-01'"), 0);
  }
}

TEST_F(BriefGenerationTriggers, ExpiryClearsHandlesAndOnlyTheBriefLosesItsBinding) {
  run_batch(db_, new_job("brief_generation", "2026-03-01", "processing") + ";" +
                     new_job("wrap_generation", "2026-03-01", "processing") + ";" +
                     binding_for("brief_request_bindings", "2026-03-01") + ";" +
                     binding_for("wrap_request_bindings", "2026-03-01") +
                     ";"
                     "UPDATE brief_generation SET provider_id = 'batch_1', expected_custom_id = 'c1', submitted_at = 7;"
                     "UPDATE wrap_generation SET provider_id = 'batch_2', expected_custom_id = 'c2', submitted_at = 8, "
                     "highlights_json = '[\"shipped\"]';");

  run_batch(db_, "UPDATE brief_generation SET state = 'expired'; UPDATE wrap_generation SET state = 'expired';");

  EXPECT_EQ(dump(db_, "brief_generation", "state, quote(provider_id), quote(expected_custom_id), quote(submitted_at)",
                 "date"),
            "expired|NULL|NULL|NULL");
  EXPECT_EQ(dump(db_, "wrap_generation",
                 "state, quote(provider_id), quote(expected_custom_id), quote(submitted_at), highlights_json, "
                 "sources_json",
                 "date"),
            "expired|NULL|NULL|NULL|[]|[[1,\"00000000000000ff\"]]");
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM brief_request_bindings"), 0);
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM wrap_request_bindings"), 1);
}

struct IdentityCase {
  const char* table;
  const char* from_state;
  bool binding_kept;
};

void PrintTo(const IdentityCase& c, std::ostream* out) { *out << c.table << " from " << c.from_state; }

class BindingIdentity : public Migrated, public ::testing::WithParamInterface<IdentityCase> {};

// A restart from a given-up state starts afresh without the old admission; any other
// change of identity (a manifest refresh) carries the binding over to the new request.
TEST_P(BindingIdentity, FollowsOrDropsOnANewRequestId) {
  const std::string table = GetParam().table;
  const std::string bindings = table == "brief_generation" ? "brief_request_bindings" : "wrap_request_bindings";
  run_batch(db_, new_job(table, "2026-03-01", GetParam().from_state) + ";" + binding_for(bindings, "2026-03-01"));
  const std::string old_id = scalar_text(db_, "SELECT request_id FROM " + table);

  run_batch(db_, "UPDATE " + table +
                     " SET state = 'pending', generation = generation + 1, request_id = lower(hex(randomblob(16)))");

  const std::string new_id = scalar_text(db_, "SELECT request_id FROM " + table);
  ASSERT_NE(new_id, old_id);
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM " + bindings + " WHERE request_id = '" + old_id + "'"), 0);
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM " + bindings + " WHERE request_id = '" + new_id + "'"),
            GetParam().binding_kept ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Jobs, BindingIdentity,
                         ::testing::Values(IdentityCase{"brief_generation", "failed", false},
                                           IdentityCase{"brief_generation", "credentials_unavailable", false},
                                           IdentityCase{"brief_generation", "no_input", true},
                                           IdentityCase{"brief_generation", "pending", true},
                                           IdentityCase{"wrap_generation", "failed", false},
                                           IdentityCase{"wrap_generation", "credentials_unavailable", false},
                                           IdentityCase{"wrap_generation", "no_input", false},
                                           IdentityCase{"wrap_generation", "pending", true}));

TEST_F(BriefGenerationTriggers, DeletingAJobDeletesItsBinding) {
  for (const char* table : {"brief_generation", "wrap_generation"}) {
    SCOPED_TRACE(table);
    const std::string bindings =
        std::string(table) == "brief_generation" ? "brief_request_bindings" : "wrap_request_bindings";
    run_batch(db_, new_job(table, "2026-03-01", "complete") + ";" + new_job(table, "2026-03-02", "complete") + ";" +
                       binding_for(bindings, "2026-03-01") + ";" + binding_for(bindings, "2026-03-02"));
    run_batch(db_, std::string("DELETE FROM ") + table + " WHERE date = '2026-03-01'");
    EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM " + bindings + " b JOIN " + table + " j USING (request_id)"), 1);
    EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM " + bindings), 1);
  }
}

TEST_F(BriefGenerationTriggers, BackgroundRevisionIsNullOrThirtyTwoLowerHexDigits) {
  run_batch(db_, new_job("brief_generation", "2026-03-01", "pending") + ";" +
                     binding_for("brief_request_bindings", "2026-03-01"));
  EXPECT_TRUE(succeeds(db_, "UPDATE brief_request_bindings SET background_revision = lower(hex(randomblob(16)))"));
  EXPECT_FALSE(succeeds(db_, "UPDATE brief_request_bindings SET background_revision = upper(hex(randomblob(16)))"));
  EXPECT_FALSE(succeeds(db_, "UPDATE brief_request_bindings SET background_revision = 'abc'"));
}

using UserMemoryNotesSearch = Migrated;

// The full-text rows, as "id:text", in id order.
std::string indexed(Connection& db) {
  return scalar_text(db,
                     "SELECT coalesce(group_concat(rowid || ':' || text, ','), '') FROM "
                     "(SELECT rowid, text FROM user_memory_notes_fts ORDER BY rowid)");
}

int64_t matches(Connection& db, const std::string& query) {
  return scalar_int(db,
                    "SELECT count(*) FROM user_memory_notes_fts WHERE user_memory_notes_fts MATCH '\"" + query + "\"'");
}

TEST_F(UserMemoryNotesSearch, IndexesOnlyTheCurrentTextOfNotesNotForgotten) {
  run_batch(
      db_,
      "INSERT INTO user_memory_notes (id, text, revision, created_at, updated_at) VALUES (1, 'prefers oat milk', 1, 1, "
      "1);"
      "INSERT INTO user_memory_notes (id, text, revision, forgotten, created_at, updated_at) "
      "VALUES (2, 'hidden from the start', 1, 1, 1, 1);");
  EXPECT_EQ(indexed(db_), "1:prefers oat milk");

  run_batch(db_, "UPDATE user_memory_notes SET text = 'prefers soy milk', revision = 2 WHERE id = 1");
  EXPECT_EQ(indexed(db_), "1:prefers soy milk");
  EXPECT_EQ(matches(db_, "oat"), 0);
  EXPECT_EQ(matches(db_, "soy mi"), 1) << "trigram search finds substrings";

  run_batch(db_, "UPDATE user_memory_notes SET forgotten = 1, revision = 3 WHERE id = 1");
  EXPECT_EQ(indexed(db_), "");

  run_batch(db_, "UPDATE user_memory_notes SET forgotten = 0, revision = 4 WHERE id = 2");
  EXPECT_EQ(indexed(db_), "2:hidden from the start");
  EXPECT_EQ(matches(db_, "from the"), 1);

  run_batch(db_, "DELETE FROM user_memory_notes WHERE id = 2");
  EXPECT_EQ(indexed(db_), "");
  EXPECT_EQ(matches(db_, "from the"), 0);
}

TEST_F(UserMemoryNotesSearch, VersionsGoWithTheirNote) {
  run_batch(db_,
            "INSERT INTO user_memory_notes (id, text, revision, created_at, updated_at) VALUES (1, 'a note', 2, 1, 2);"
            "INSERT INTO user_memory_note_versions VALUES (1, 1, 'a nate', 0, 1), (1, 2, 'a note', 0, 2);");
  EXPECT_FALSE(succeeds(db_, "INSERT INTO user_memory_note_versions VALUES (5, 1, 'orphan', 0, 1)"));
  run_batch(db_, "DELETE FROM user_memory_notes WHERE id = 1");
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM user_memory_note_versions"), 0);
}

TEST(ProactiveAttentionBackfill, CarriesEarlierDeliveriesIntoTheLog) {
  TempDir dir;
  auto db = testing::open_encrypted(dir / "memory.db");
  testing::migrate_to(db, 121);
  run_batch(
      db,
      "INSERT INTO proactive_insights (id, local_date, hour_slot, created_at, expires_at, state, delivered_at) VALUES "
      "(1, '2026-03-01', 100, 1000, 2000, 'skipped', NULL), "
      "(2, '2026-03-01', 101, 3000, 4000, 'seen', 3100), "
      "(3, '2026-03-02', 102, 5000, 6000, 'dismissed', 5100), "
      "(4, '2026-03-02', 103, 7000, 8000, 'dismissed', NULL);"
      "INSERT INTO proactive_delivery_days (rowid, local_date, delivered_at) VALUES "
      "(1, '2026-03-01', 3100), (2, '2026-02-28', 900);");

  migrate_rest(db);

  EXPECT_EQ(dump(db, "proactive_attention", "insight_id, kind, quote(topic_key), at", "insight_id, kind"),
            "-2|shown|''|900\n"
            "1|review|''|1000\n"
            "2|review|''|3000\n"
            "2|shown|''|3100\n"
            "3|dismissed|''|5100\n"
            "3|review|''|5000\n"
            "3|shown|''|5100\n"
            "4|review|''|7000");
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM proactive_insights WHERE topic_key = ''"), 4);
}

TEST(ProactiveInsightSources, LosingOneCitedSourceWithdrawsTheInsight) {
  testing::MigratedMemory memory;
  auto& db = memory.db();
  run_batch(db,
            "INSERT INTO proactive_insights (id, local_date, hour_slot, created_at, expires_at, state) VALUES "
            "(1, '2026-03-01', 100, 1000, 2000, 'ready'), (2, '2026-03-01', 101, 1000, 2000, 'ready');"
            "PRAGMA foreign_keys = OFF;"
            "INSERT INTO proactive_insight_sources (insight_id, event_id, digest) VALUES "
            "(1, 10, '0000000000000001'), (1, 11, '0000000000000002'), (2, 12, '0000000000000003');"
            "PRAGMA foreign_keys = ON;");
  run_batch(db, "DELETE FROM proactive_insight_sources WHERE insight_id = 1 AND event_id = 10");
  EXPECT_EQ(dump(db, "proactive_insights", "id", "id"), "2");
  EXPECT_EQ(dump(db, "proactive_insight_sources", "insight_id, event_id", "insight_id, event_id"), "2|12");
}

}  // namespace
}  // namespace ombrix_memory
