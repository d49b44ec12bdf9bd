// Migrations of the writing voice and its source bindings, the rewrite learning
// loop, dictionary auto-add, the voice dictionary, feedback and lessons: the
// person-scope rebuild keeps its rows, single-row tables hold their row, data
// steps touch only what they should, and the triggers keep dependants in step.
#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <cstdint>
#include <stdexcept>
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
using sqlite::Statement;
using testing::migrate_rest;
using testing::refusal_code;
using testing::run;
using testing::run_batch;
using testing::scalar_int;

// One value as text, whatever its storage class.
std::string cell(const Statement& row, int column) {
  auto storage = row.column_class(column);
  if (!storage) return "<error>";
  switch (*storage) {
    case sqlite::StorageClass::Null: return "<null>";
    case sqlite::StorageClass::Integer: return std::to_string(row.column_int64(column).value_or(-1));
    case sqlite::StorageClass::Real: return std::to_string(row.column_double(column).value_or(-1));
    case sqlite::StorageClass::Text: return row.column_text(column).value_or("<error>");
    case sqlite::StorageClass::Blob: return "<blob>";
  }
  return "<error>";
}

// Every row of a query whose columns are all read as text ("<null>" for NULL),
// joined with "|", one string per row.
std::vector<std::string> rows(Connection& db, std::string_view sql) {
  std::vector<std::string> out;
  auto statement = db.prepare(sql);
  EXPECT_TRUE(statement) << sql << ": " << statement.error().to_string();
  if (!statement) return out;
  while (true) {
    auto step = statement->step();
    EXPECT_TRUE(step) << sql << ": " << step.error().to_string();
    if (!step || !*step) break;
    std::string line;
    for (int column = 0; column < statement->column_count(); ++column) {
      if (column > 0) line += "|";
      line += cell(*statement, column);
    }
    out.push_back(line);
  }
  return out;
}

// A database migrated to `version` only.
Connection database_at(const testing::TempDir& dir, int32_t version, const std::string& name = "memory.db") {
  Connection db = testing::open_encrypted(dir / name);
  testing::migrate_to(db, version);
  return db;
}

Connection migrated_database(const testing::TempDir& dir, const std::string& name = "memory.db") {
  Connection db = testing::open_encrypted(dir / name);
  auto done = migrate_and_check(db);
  if (!done) throw std::runtime_error(done.error().to_string());
  return db;
}

void expect_consistent(Connection& db) {
  EXPECT_EQ(rows(db, "PRAGMA foreign_key_check"), std::vector<std::string>{});
  EXPECT_EQ(rows(db, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

const std::string k64(64, 'a');
const std::string k64b(64, 'b');
const std::string k16 = "0123456789abcdef";

// ---------------------------------------------------------------------------
// Writing voice

TEST(WritingVoiceMigrations, PersonScopeRebuildKeepsEveryExampleWithItsIdAndNoPerson) {
  testing::TempDir dir;
  Connection db = database_at(dir, 35);
  run_batch(db,
            "INSERT INTO writing_voice_examples (id, app, text, ts_ms) VALUES"
            " (3, 'com.mail', 'see you tomorrow then', 1000),"
            " (17, 'com.mail', 'thanks, sounds good to me', 2000),"
            " (42, 'com.chat', 'see you tomorrow then', 3000);");

  testing::migrate_to(db, 36);
  EXPECT_EQ(rows(db, "SELECT id, app, person, text, ts_ms FROM writing_voice_examples ORDER BY id"),
            (std::vector<std::string>{"3|com.mail||see you tomorrow then|1000",
                                      "17|com.mail||thanks, sounds good to me|2000",
                                      "42|com.chat||see you tomorrow then|3000"}));
  expect_consistent(db);
  EXPECT_EQ(rows(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'writing_voice_examples'"
                     " AND name NOT LIKE 'sqlite_%' ORDER BY name"),
            (std::vector<std::string>{"writing_voice_app", "writing_voice_person"}));

  // The same text is now unique per person, not per application.
  run(db, "INSERT INTO writing_voice_examples (app, person, text, ts_ms) VALUES ('com.mail', 'email:a@b.c', ?1, 4000)",
      "see you tomorrow then");
  EXPECT_NE(refusal_code(
                db, "INSERT INTO writing_voice_examples (app, person, text, ts_ms) VALUES ('com.mail', '', ?1, 5000)",
                "see you tomorrow then"),
            0);
  EXPECT_EQ(
      refusal_code(db, "INSERT INTO writing_voice_examples (app, text, ts_ms) VALUES ('com.mail', 'too short', 1)"),
      SQLITE_CONSTRAINT_CHECK);

  migrate_rest(db);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM writing_voice_examples"), 4);
  expect_consistent(db);
}

struct SettingsCase {
  int64_t enabled;
  int64_t revision;
  const char* offer_state;
  const char* after;  // enabled|revision|offer_state after the style is turned on
};

TEST(WritingVoiceMigrations, StyleDefaultTurnsOnOnlyWhoeverNeverAnsweredTheOffer) {
  const SettingsCase cases[] = {
      {0, 0, "pending", "1|1|pending"},  // never answered: switched on, revision raised
      {0, 5, "pending", "1|6|pending"},  // a wipe turned it off before an answer: on again
      {0, 4, "decided", "0|4|decided"},  // answered no: stays off
      {1, 2, "decided", "1|2|decided"},  // answered yes: unchanged
      {1, 3, "pending", "1|3|pending"},  // already on: unchanged
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.offer_state) + " enabled=" + std::to_string(c.enabled));
    testing::TempDir dir;
    Connection db = database_at(dir, 78);
    run(db, "UPDATE writing_voice_settings SET enabled = ?1, revision = ?2, offer_state = ?3 WHERE id = 1", c.enabled,
        c.revision, c.offer_state);
    migrate_rest(db);
    EXPECT_EQ(rows(db, "SELECT enabled, revision, offer_state FROM writing_voice_settings"),
              std::vector<std::string>{c.after});
  }
}

// ---------------------------------------------------------------------------
// Single-row tables

TEST(SingleRowTables, NewDatabaseHoldsExactlyTheSeededRowAndRefusesAnother) {
  struct Case {
    const char* table;
    const char* select;
    const char* row;
    const char* second;
  };
  const Case cases[] = {
      {"lesson_distill_meta", "SELECT id, last_processed_feedback_id FROM lesson_distill_meta", "1|0",
       "INSERT INTO lesson_distill_meta (id) VALUES (2)"},
      {"writing_voice_settings", "SELECT id, enabled, revision, offer_state FROM writing_voice_settings",
       "1|1|1|pending", "INSERT INTO writing_voice_settings (id) VALUES (2)"},
      {"dictionary_autoadd_settings",
       "SELECT id, enabled, consent_version, generation, user_set, model_owner_digest FROM dictionary_autoadd_settings",
       "1|0|0|0|0|<null>", "INSERT INTO dictionary_autoadd_settings (id) VALUES (2)"},
  };
  testing::TempDir dir;
  Connection db = migrated_database(dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    EXPECT_EQ(rows(db, c.select), std::vector<std::string>{c.row});
    EXPECT_EQ(refusal_code(db, c.second), SQLITE_CONSTRAINT_CHECK);
  }
}

TEST(SingleRowTables, SeededRowsAreThereAtTheirOwnMigration) {
  struct Case {
    int32_t version;
    const char* select;
    const char* row;
  };
  const Case cases[] = {
      {17, "SELECT id, last_processed_feedback_id FROM lesson_distill_meta", "1|0"},
      {35, "SELECT id, enabled, revision FROM writing_voice_settings", "1|0|0"},
      {64, "SELECT id, enabled, consent_version, generation FROM dictionary_autoadd_settings", "1|0|0|0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    testing::TempDir dir;
    Connection db = database_at(dir, c.version);
    EXPECT_EQ(rows(db, c.select), std::vector<std::string>{c.row});
  }
}

TEST(DictionaryAutoAddMigrations, UserChoiceMarksOnlyThoseWhoTurnedItOff) {
  struct Case {
    int64_t enabled;
    int64_t consent_version;
    int64_t user_set;
  };
  const Case cases[] = {{0, 0, 0}, {0, 2, 1}, {1, 2, 0}, {1, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE("enabled=" + std::to_string(c.enabled) + " consent=" + std::to_string(c.consent_version));
    testing::TempDir dir;
    Connection db = database_at(dir, 89);
    run(db, "UPDATE dictionary_autoadd_settings SET enabled = ?1, consent_version = ?2, generation = 7 WHERE id = 1",
        c.enabled, c.consent_version);
    migrate_rest(db);
    EXPECT_EQ(scalar_int(db, "SELECT user_set FROM dictionary_autoadd_settings"), c.user_set);
    EXPECT_EQ(scalar_int(db, "SELECT generation FROM dictionary_autoadd_settings"), 7);
  }
}

// ---------------------------------------------------------------------------
// Dictionary auto-add ownership

TEST(DictionaryAutoAddMigrations, SecretIsOneFreshRandom32ByteKeyPerDatabase) {
  testing::TempDir dir;
  Connection first = migrated_database(dir, "first.db");
  Connection second = migrated_database(dir, "second.db");
  auto key = [](Connection& db) {
    EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM dictionary_autoadd_secret"), 1);
    EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM dictionary_autoadd_secret WHERE id = 1 AND typeof(key) = 'blob'"),
              1);
    auto blob = db.query_row("SELECT key FROM dictionary_autoadd_secret WHERE id = 1",
                             [](const Statement& row) { return row.column_blob(0); });
    EXPECT_TRUE(blob);
    return blob.value_or(std::vector<uint8_t>{});
  };
  const auto a = key(first);
  const auto b = key(second);
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(b.size(), 32u);
  EXPECT_NE(a, b);
  EXPECT_NE(a, std::vector<uint8_t>(32, 0));
  EXPECT_EQ(refusal_code(first, "UPDATE dictionary_autoadd_secret SET key = randomblob(31)"), SQLITE_CONSTRAINT_CHECK);
}

TEST(DictionaryAutoAddMigrations, ArtifactsAreBackfilledOnlyFromAdditionsTheDictionaryStillShows) {
  testing::TempDir dir;
  Connection db = database_at(dir, 64);
  // Terms 1-6; term 2 was edited after the addition (updated_at_ms moved on).
  run_batch(db, R"sql(
    INSERT INTO voice_terms (id, canonical, scope, scope_ref, provenance, created_at_ms, updated_at_ms) VALUES
      (1, 'Ombrix', 'surface', 'voice_dictation', 'user', 100, 500),
      (2, 'Kubectl', 'surface', 'voice_dictation', 'user', 100, 900),
      (3, 'Quiln', 'surface', 'voice_dictation', 'user', 600, 600),
      (4, 'Zed', 'surface', 'voice_dictation', 'user', 700, 700),
      (5, 'Nadia', 'surface', 'voice_dictation', 'user', 800, 800),
      (6, 'Tessa', 'surface', 'voice_dictation', 'user', 850, 850);
    INSERT INTO voice_term_aliases (id, term_id, alias, alias_normalized) VALUES
      (10, 1, 'Ombrix', 'ombrix'), (11, 1, 'ombrics', 'ombrics'),
      (20, 2, 'Kubectl', 'kubectl'), (21, 2, 'cube cuddle', 'cube cuddle'),
      (30, 3, 'Quiln', 'quiln'), (31, 3, 'quilt', 'quilt'),
      (40, 4, 'Zed', 'zed'), (41, 4, 'zedd renamed', 'zedd renamed'),
      (50, 5, 'nadia', 'nadia'), (51, 5, 'nadja', 'nadja'),
      (60, 6, 'Tessa', 'tessa'), (61, 6, 'tesa', 'tesa');
    INSERT INTO dictionary_autoadd_corrections
      (id, original, corrected, observations, last_observation_id, state, created_at_ms,
       term_id, alias_id, canonical_alias_id, term_updated_at_ms, created_term) VALUES
      -- alias added to an existing term, nothing changed since: owned
      (1, 'ombrics', 'Ombrix', 2, 9, 'added', 500, 1, 11, NULL, 500, 0),
      -- the term was edited after the addition
      (2, 'cube cuddle', 'Kubectl', 2, 9, 'added', 400, 2, 21, NULL, 400, 0),
      -- a created term with both of its aliases intact: owned
      (3, 'quilt', 'Quiln', 2, 9, 'added', 600, 3, 31, 30, 600, 1),
      -- the heard-spelling alias no longer reads as the heard spelling
      (4, 'zedd', 'Zed', 2, 9, 'added', 700, 4, 41, 40, 700, 1),
      -- a created term whose canonical alias no longer reads as the corrected spelling
      (5, 'nadja', 'Nadia', 2, 9, 'added', 800, 5, 51, 50, 800, 1),
      -- the recorded alias belongs to another term
      (6, 'tesa', 'Tessa', 2, 9, 'added', 850, 6, 11, NULL, 850, 0),
      -- the term is gone
      (7, 'ghoast', 'Ghost', 2, 9, 'added', 950, 99, 990, 991, 950, 1),
      -- never added
      (8, 'quilt', 'Quilns', 1, 9, 'pending', 600, NULL, NULL, NULL, NULL, 0),
      (9, 'tesa', 'Tesa', 2, 9, 'undone', 850, 6, 61, NULL, NULL, 0);
  )sql");

  testing::migrate_to(db, 65);
  EXPECT_EQ(rows(db, "SELECT correction_id, term_id, alias_id, canonical_alias_id, created_term, created_at_ms"
                     " FROM dictionary_autoadd_artifacts ORDER BY correction_id"),
            (std::vector<std::string>{"1|1|11|<null>|0|500", "3|3|31|30|1|600"}));
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM dictionary_autoadd_corrections"), 9);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM dictionary_autoadd_suppression"), 0);
  migrate_rest(db);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM dictionary_autoadd_artifacts"), 2);
  expect_consistent(db);
}

TEST(DictionaryAutoAddMigrations, CorrectionIdsAreNeverReusedAfterPruning) {
  testing::TempDir dir;
  Connection db = migrated_database(dir);
  run(db, "INSERT INTO dictionary_autoadd_corrections (original, corrected, last_observation_id, created_at_ms)"
          " VALUES ('ab', 'cd', 1, 10), ('ef', 'gh', 1, 20)");
  run(db, "DELETE FROM dictionary_autoadd_corrections WHERE created_at_ms <= 20");
  run(db, "INSERT INTO dictionary_autoadd_corrections (original, corrected, last_observation_id, created_at_ms)"
          " VALUES ('ab', 'cd', 2, 30)");
  EXPECT_EQ(rows(db, "SELECT id, source, group_id FROM dictionary_autoadd_corrections"),
            std::vector<std::string>{"3|local|<null>"});
}

TEST(VoiceDictionaryMigrations, DeletingATermTakesItsAliasesAndScopeRulesHold) {
  testing::TempDir dir;
  Connection db = migrated_database(dir);
  run(db, "INSERT INTO voice_terms (id, canonical, scope, provenance, created_at_ms, updated_at_ms)"
          " VALUES (1, 'Ombrix', 'global', 'user', 1, 1)");
  run(db, "INSERT INTO voice_term_aliases (term_id, alias, alias_normalized) VALUES (1, 'Ombrix', 'ombrix'),"
          " (1, 'ombrics', 'ombrics')");
  EXPECT_EQ(refusal_code(
                db, "INSERT INTO voice_term_aliases (term_id, alias, alias_normalized) VALUES (1, 'OMBRIX', 'ombrix')"),
            SQLITE_CONSTRAINT_UNIQUE);
  run(db, "DELETE FROM voice_terms WHERE id = 1");
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM voice_term_aliases"), 0);

  const char* refused[] = {
      "INSERT INTO voice_terms (canonical, scope, scope_ref, provenance, created_at_ms, updated_at_ms)"
      " VALUES ('X', 'global', 'com.app', 'user', 1, 1)",
      "INSERT INTO voice_terms (canonical, scope, scope_ref, provenance, created_at_ms, updated_at_ms)"
      " VALUES ('X', 'surface', '   ', 'user', 1, 1)",
      "INSERT INTO voice_terms (canonical, scope, provenance, created_at_ms, updated_at_ms)"
      " VALUES ('X', 'bundle', 'user', 1, 1)",
      "INSERT INTO voice_terms (canonical, scope, provenance, created_at_ms, updated_at_ms)"
      " VALUES ('X', 'global', 'import', 1, 1)",
  };
  for (const char* sql : refused) EXPECT_EQ(refusal_code(db, sql), SQLITE_CONSTRAINT_CHECK) << sql;
}

// ---------------------------------------------------------------------------
// Writing source bindings

// One rewrite outcome (id 1) with its outcome binding, a note (id 1) bound to
// outcome 1, an example (id 1) and an output bound to it, and a result origin
// (id 1) that produced example 1 and the output.
void seed_bindings(Connection& db) {
  run_batch(db, R"sql(
    INSERT INTO rewrite_outcomes (id, app, input_digest, input_len, output_text, created_at)
      VALUES (1, 'com.mail', '0123456789abcdef', 5, 'Hello there', 1000);
    INSERT INTO rewrite_style_notes (id, scope, app, kind, text, created_at)
      VALUES (1, 'surface', 'com.mail', 'learned', 'Keep it short.', 1000);
    INSERT INTO writing_voice_examples (id, app, person, text, ts_ms) VALUES (1, 'com.mail', '', 'see you tomorrow then', 1000);
    INSERT INTO writing_voice_outputs (app, digest, ts_ms) VALUES ('com.mail', '0123456789abcdef', 1000);
  )sql");
  run(db,
      "INSERT INTO writing_outcome_bindings (outcome_id, owner_digest, source_kind, app, native_proof, source_revision,"
      " request_digest, input_body_digest, prompt_digest, written_digest, passive_eligible, learning_revision,"
      " source_cohort_json, note_ids_json, note_source_digest, body_digest)"
      " VALUES (1, ?1, 'explicit_rewrite', 'com.mail', ?1, ?1, ?1, ?1, ?1, ?1, 1, 0, ?2, '[1]', ?1, ?1)",
      k64, std::string(R"({"examples":[{"result":1,"origin":1,"id":1,"lineage":")") + k64 + R"(","app":"com.mail"}]})");
  run(db, "INSERT INTO writing_browser_sources (outcome_id, version, original_binding, source_binding) VALUES (1, 1, ?1, ?1)",
      k64);
  run(db, "INSERT INTO writing_browser_observation_sources (outcome_id, version, capability_binding) VALUES (1, 1, ?1)",
      k64);
  run(db, "INSERT INTO writing_note_bindings (note_id, owner_digest, outcome_ids_json, body_digest) VALUES (1, ?1, '[1]', ?1)",
      k64);
  run(db, "INSERT INTO writing_example_bindings (example_id, lineage_key, outcome_id, owner_digest, body_digest)"
          " VALUES (1, ?1, 1, ?1, ?1)",
      k64);
  run(db, "INSERT INTO writing_output_bindings (app, digest, outcome_id, owner_digest, body_digest)"
          " VALUES ('com.mail', ?1, 1, ?2, ?2)",
      k16, k64);
  run(db,
      "INSERT INTO writing_result_origins (id, owner_digest, app, native_proof, source_revision, learning_revision,"
      " output_digest, result_digest, result_kind) VALUES (1, ?1, 'com.mail', ?1, ?1, 0, ?2, ?1, 'applied')",
      k64, k16);
  run(db, "INSERT INTO writing_result_examples (example_id, result_id, lineage_key, body_digest) VALUES (1, 1, ?1, ?1)",
      k64);
  run(db, "INSERT INTO writing_result_outputs (app, digest, result_id, body_digest) VALUES ('com.mail', ?1, 1, ?2)", k16,
      k64);
}

int64_t count(Connection& db, const std::string& table) { return scalar_int(db, "SELECT count(*) FROM " + table); }

TEST(WritingBindingTriggers, RefreshingAnExampleDropsItsBindingsAndRetiresAnUnusedOrigin) {
  testing::TempDir dir;
  Connection db = migrated_database(dir);
  seed_bindings(db);
  run(db, "UPDATE writing_voice_examples SET ts_ms = 2000 WHERE id = 1");
  EXPECT_EQ(count(db, "writing_example_bindings"), 0);
  EXPECT_EQ(count(db, "writing_result_examples"), 0);
  EXPECT_EQ(count(db, "writing_result_origins"), 1);  // the output still refers to it
  EXPECT_EQ(count(db, "writing_note_bindings"), 1);   // an update is no deletion

  run(db, "UPDATE writing_voice_outputs SET ts_ms = 2000");
  EXPECT_EQ(count(db, "writing_output_bindings"), 0);
  EXPECT_EQ(count(db, "writing_result_outputs"), 0);
  EXPECT_EQ(count(db, "writing_result_origins"), 0);
  expect_consistent(db);
}

TEST(WritingBindingTriggers, DeletingABoundExampleOrOutputRemovesTheNoteBindingsOfItsOutcome) {
  for (const char* deletion : {"DELETE FROM writing_voice_examples", "DELETE FROM writing_voice_outputs"}) {
    SCOPED_TRACE(deletion);
    testing::TempDir dir;
    Connection db = migrated_database(dir);
    seed_bindings(db);
    run(db, deletion);
    EXPECT_EQ(count(db, "writing_note_bindings"), 0);
    EXPECT_EQ(count(db, "writing_outcome_bindings"), 1);
    expect_consistent(db);
  }
}

TEST(WritingBindingTriggers, ResultReferenceReachesNoteBindingsOnlyWhenTheCohortNamesIt) {
  // The reference matches the cohort entry of the seeded outcome, except where noted.
  struct Case {
    const char* what;
    std::string lineage;
    int64_t notes_left;
  };
  const Case cases[] = {{"cohort names the reference", k64, 0}, {"cohort names another lineage", k64b, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    Connection db = migrated_database(dir);
    seed_bindings(db);
    run(db, "DELETE FROM writing_example_bindings");  // leave only the result reference as a path
    run(db, "INSERT INTO writing_result_references (outcome_id, result_id, example_id, lineage_key) VALUES (1, 1, 1, ?1)",
        c.lineage);
    run(db, "DELETE FROM writing_voice_examples WHERE id = 1");
    EXPECT_EQ(count(db, "writing_note_bindings"), c.notes_left);
    // The origin stays while its output and reference still refer to it.
    EXPECT_EQ(count(db, "writing_result_origins"), 1);
  }
}

TEST(WritingBindingTriggers, DeletingAnOutcomeRemovesItsWholeChainAndTheNotesBoundToIt) {
  testing::TempDir dir;
  Connection db = migrated_database(dir);
  seed_bindings(db);
  run(db, "INSERT INTO rewrite_note_impressions (outcome_id, note_id) VALUES (1, 1)");
  run(db, "DELETE FROM rewrite_outcomes WHERE id = 1");
  for (const char* table : {"writing_outcome_bindings", "writing_browser_sources", "writing_browser_observation_sources",
                            "writing_example_bindings", "writing_output_bindings", "writing_note_bindings",
                            "rewrite_note_impressions"}) {
    EXPECT_EQ(count(db, table), 0) << table;
  }
  EXPECT_EQ(count(db, "rewrite_style_notes"), 1);
  EXPECT_EQ(count(db, "writing_voice_examples"), 1);
  expect_consistent(db);
}

TEST(WritingBindingTriggers, OnlyContentChangesOfANoteDropItsBinding) {
  struct Case {
    const char* update;
    int64_t bindings_left;
  };
  const Case cases[] = {
      {"UPDATE rewrite_style_notes SET confirmations = confirmations + 1", 1},
      {"UPDATE rewrite_style_notes SET invalidated_at = 5, user_deleted = 1", 1},
      {"UPDATE rewrite_style_notes SET text = 'Keep it shorter.'", 0},
      {"UPDATE rewrite_style_notes SET origin_outcomes = '[1]'", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.update);
    testing::TempDir dir;
    Connection db = migrated_database(dir);
    seed_bindings(db);
    run(db, c.update);
    EXPECT_EQ(count(db, "writing_note_bindings"), c.bindings_left);
  }
}

TEST(WritingBindingTriggers, ResultOriginBrowserFieldsComeAllOrNothing) {
  testing::TempDir dir;
  Connection db = migrated_database(dir);
  const std::string insert =
      "INSERT INTO writing_result_origins (owner_digest, app, host, native_proof, source_revision, learning_revision,"
      " output_digest, result_digest, result_kind, browser_version, original_binding, source_binding)"
      " VALUES (?1, 'com.browser', ?2, ?1, ?1, 0, ?3, ?1, 'unchanged', ?4, ?5, ?6)";
  EXPECT_EQ(refusal_code(db, insert, k64, "example.com", k16, 1, k64, k64), 0);
  EXPECT_EQ(refusal_code(db, insert, k64, nullptr, k16, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(refusal_code(db, insert, k64, "example.com", k16, 2, k64, k64), SQLITE_CONSTRAINT_CHECK);
  EXPECT_EQ(refusal_code(db, insert, k64, "example.com", k16, 1, std::string(63, 'a'), k64), SQLITE_CONSTRAINT_CHECK);
  EXPECT_EQ(refusal_code(db, insert, k64, nullptr, k16, 1, k64, k64), SQLITE_CONSTRAINT_CHECK);
}

// ---------------------------------------------------------------------------
// Lessons

std::string lesson_marker(Connection& db) {
  auto found = rows(db, "SELECT value FROM memory_markers WHERE key = 'lesson_lifecycle'");
  return found.empty() ? "<none>" : found.front();
}

TEST(LessonTriggers, LifecycleMarkerIsRenewedByInsertDeleteAndRelevantUpdatesOnly) {
  testing::TempDir dir;
  Connection db = migrated_database(dir);
  EXPECT_EQ(lesson_marker(db), "<none>");
  run(db, "INSERT INTO lessons (id, kind, scope, instruction, confidence, created_at, updated_at, last_evidence_at)"
          " VALUES (1, 'style', 'global', 'Keep drafts short.', 0.6, 10, 10, 10)");
  std::string marker = lesson_marker(db);
  EXPECT_NE(marker, "<none>");

  run(db, "UPDATE lessons SET updated_at = 20, created_at = 5 WHERE id = 1");
  EXPECT_EQ(lesson_marker(db), marker);

  for (const char* update : {"UPDATE lessons SET confidence = 0.7", "UPDATE lessons SET active = 0",
                             "UPDATE lessons SET instruction = 'Keep drafts shorter.'",
                             "UPDATE lessons SET last_evidence_at = 30", "UPDATE lessons SET scope_ref = 'x'"}) {
    run(db, update);
    EXPECT_NE(lesson_marker(db), marker) << update;
    marker = lesson_marker(db);
  }
  run(db, "DELETE FROM lessons WHERE id = 1");
  EXPECT_NE(lesson_marker(db), marker);
}

TEST(LessonTriggers, SearchJournalFollowsLessonsAndTheirEvidence) {
  testing::TempDir dir;
  Connection db = migrated_database(dir);
  run(db, "INSERT INTO feedback_events (id, ts_ms, kind, scope) VALUES (7, 500, 'reject', 'global')");
  run(db, "INSERT INTO lessons (id, kind, scope, instruction, confidence, created_at, updated_at, last_evidence_at)"
          " VALUES (1, 'style', 'global', 'Keep drafts short.', 0.6, 10, 10, 10)");
  const char* journal =
      "SELECT source_table, source_id, invalidation_kind, required_owner_updated_after_ms, invalidated_at_ms"
      " FROM search_document_invalidations";
  EXPECT_EQ(rows(db, journal), std::vector<std::string>{"lessons|1|source_changed|<null>|10"});

  // New evidence never displaces a pending row.
  run(db, "INSERT INTO lesson_provenance (lesson_id, feedback_event_id) VALUES (1, 7)");
  EXPECT_EQ(rows(db, journal), std::vector<std::string>{"lessons|1|source_changed|<null>|10"});

  run(db, "UPDATE lessons SET updated_at = 40 WHERE id = 1");
  EXPECT_EQ(rows(db, journal), std::vector<std::string>{"lessons|1|source_changed|10|40"});

  run(db, "DELETE FROM lesson_provenance");
  EXPECT_EQ(rows(db, "SELECT invalidation_kind, required_owner_updated_after_ms FROM search_document_invalidations"),
            std::vector<std::string>{"evidence_deleted|40"});

  run(db, "DELETE FROM lessons WHERE id = 1");
  EXPECT_EQ(rows(db, journal), std::vector<std::string>{"lessons|1|source_delete|<null>|40"});
}

TEST(LessonTables, ProvenanceMustCiteExistingRowsAndFeedbackVocabularyIsClosed) {
  testing::TempDir dir;
  Connection db = migrated_database(dir);
  EXPECT_EQ(refusal_code(db, "INSERT INTO lesson_provenance (lesson_id, feedback_event_id) VALUES (1, 1)"),
            SQLITE_CONSTRAINT_FOREIGNKEY);
  EXPECT_EQ(refusal_code(
                db, "INSERT INTO feedback_events (ts_ms, kind, scope, surface) VALUES (1, 'reject', 'global', 'dock')"),
            SQLITE_CONSTRAINT_CHECK);
  EXPECT_EQ(refusal_code(db, "INSERT INTO feedback_events (ts_ms, kind, scope) VALUES (1, 'ignore', 'global')"),
            SQLITE_CONSTRAINT_CHECK);
  EXPECT_EQ(refusal_code(db,
                         "INSERT INTO feedback_events (ts_ms, kind, scope, surface, rank, context_app, latency_ms)"
                         " VALUES (1, 'undo', 'app', 'option_key', 0, 'com.mail', 120)"),
            0);
}

}  // namespace
}  // namespace ombrix_memory
