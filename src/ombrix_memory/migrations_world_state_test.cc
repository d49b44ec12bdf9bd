// Migrations of the world state tables and the search-document journal: seeded
// rows survive and are filled, identity keys stay unique, and the triggers on
// the state tables record what the projection and the maintenance passes need.
#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/migrate_to.h"
#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_memory {
namespace {

using sqlite::Connection;
using sqlite::Statement;
using testing::migrate_rest;
using testing::refusal_code;
using testing::run;
using testing::scalar_int;

template <class... Args>
std::optional<int64_t> maybe_number(Connection& db, std::string_view sql, const Args&... args) {
  auto value = db.query_row(sql, [](const Statement& row) { return row.column_optional_int64(0); }, args...);
  EXPECT_TRUE(value) << sql << ": " << value.error().to_string();
  return value.value_or(std::nullopt);
}

template <class... Args>
double real(Connection& db, std::string_view sql, const Args&... args) {
  auto value = db.query_row(sql, [](const Statement& row) { return row.column_double(0); }, args...);
  EXPECT_TRUE(value) << sql << ": " << value.error().to_string();
  return value.value_or(-1.0);
}

int64_t unix_ms_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count() *
         1000;
}

void insert_event(Connection& db, int64_t id) {
  run(db,
      "INSERT INTO event_log (id, ts, source, kind, content, content_hash, last_seen_at) "
      "VALUES (?1, 1000, 'capture', 'window', 'said something', 'hash', 1000)",
      id);
}

// One row of each state table, written with only the columns of V1, so it also
// seeds a database at any later version.
struct StateRow {
  std::string_view table;
  std::string_view insert;  // ?1 id, ?2 confidence, ?3 updated_at
};

constexpr StateRow kStateRows[] = {
    {"people",
     "INSERT INTO people (id, display_name, confidence, created_at, updated_at, last_evidence_at) "
     "VALUES (?1, 'Ann Lee', ?2, 10, ?3, 10)"},
    {"projects",
     "INSERT INTO projects (id, name, status, confidence, created_at, updated_at, last_evidence_at) "
     "VALUES (?1, 'Harbour', 'active', ?2, 10, ?3, 10)"},
    {"commitments",
     "INSERT INTO commitments (id, direction, description, status, confidence, created_at, updated_at, "
     "last_evidence_at) VALUES (?1, 'mine', 'send the draft', 'open', ?2, 10, ?3, 10)"},
    {"open_loops",
     "INSERT INTO open_loops (id, kind, description, opened_at, status, confidence, created_at, updated_at, "
     "last_evidence_at) VALUES (?1, 'reply_needed', 'answer Bo', 10, 'open', ?2, 10, ?3, 10)"},
};

TEST(StateMigrations, BaseConfidenceIsFilledFromTheConfidenceOfEarlierRows) {
  testing::TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  testing::migrate_to(db, 5);
  const double confidences[] = {0.8, 0.0, 1.0, 0.35};
  for (size_t i = 0; i < std::size(kStateRows); ++i) {
    run(db, kStateRows[i].insert, int64_t{1}, confidences[i], int64_t{10});
    run(db, kStateRows[i].insert, int64_t{2}, 0.5, int64_t{10});
  }
  migrate_rest(db);

  for (size_t i = 0; i < std::size(kStateRows); ++i) {
    const std::string table(kStateRows[i].table);
    SCOPED_TRACE(table);
    EXPECT_DOUBLE_EQ(real(db, "SELECT base_confidence FROM " + table + " WHERE id = 1"), confidences[i]);
    EXPECT_DOUBLE_EQ(real(db, "SELECT base_confidence FROM " + table + " WHERE id = 2"), 0.5);
    // Rows written after the migration that leave it out start undecayed at zero.
    run(db, kStateRows[i].insert, int64_t{3}, 0.9, int64_t{10});
    EXPECT_DOUBLE_EQ(real(db, "SELECT base_confidence FROM " + table + " WHERE id = 3"), 0.0);
  }
}

TEST(StateMigrations, ExtractionKeysAreAddedEmptyAndUniqueWhenSet) {
  for (const StateRow& row : {kStateRows[0], kStateRows[1]}) {
    const std::string table(row.table);
    SCOPED_TRACE(table);
    testing::TempDir dir;
    Connection db = testing::open_encrypted(dir / "memory.db");
    testing::migrate_to(db, 36);
    run(db, row.insert, int64_t{1}, 0.7, int64_t{10});
    run(db, row.insert, int64_t{2}, 0.6, int64_t{10});
    migrate_rest(db);

    EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM " + table + " WHERE extraction_key IS NULL"), 2);
    run(db, "UPDATE " + table + " SET extraction_key = 'key:harbour' WHERE id = 1");
    EXPECT_EQ(refusal_code(db, "UPDATE " + table + " SET extraction_key = 'key:harbour' WHERE id = 2"),
              SQLITE_CONSTRAINT_UNIQUE);
    run(db, row.insert, int64_t{3}, 0.5, int64_t{10});
    EXPECT_EQ(refusal_code(db, "UPDATE " + table + " SET extraction_key = 'key:harbour' WHERE id = 3"),
              SQLITE_CONSTRAINT_UNIQUE);
    // Keys are compared exactly; many rows may have none.
    run(db, "UPDATE " + table + " SET extraction_key = 'key:Harbour' WHERE id = 3");
    run(db, row.insert, int64_t{4}, 0.5, int64_t{10});
    EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM " + table + " WHERE extraction_key IS NULL"), 2);
    EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM " + table), 4);
  }
}

TEST(SearchMigrations, GramBackfillStartsBelowTheNewestEarlierEvent) {
  testing::TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  testing::migrate_to(db, 80);
  insert_event(db, 3);
  insert_event(db, 9);
  migrate_rest(db);
  EXPECT_EQ(scalar_int(db, "SELECT next_event_id FROM event_grams_backfill WHERE id = 1"), 9);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM event_grams_pending"), 0);
  EXPECT_EQ(refusal_code(db, "INSERT INTO event_grams_backfill (id, next_event_id) VALUES (2, 0)"),
            SQLITE_CONSTRAINT_CHECK);

  testing::TempDir empty_dir;
  Connection empty = testing::open_encrypted(empty_dir / "memory.db");
  migrate_rest(empty);
  EXPECT_EQ(scalar_int(empty, "SELECT next_event_id FROM event_grams_backfill WHERE id = 1"), 0);
  EXPECT_EQ(
      scalar_int(empty,
                 "SELECT count(*) FROM search_document_backfill_state WHERE last_source_rowid = 0 AND is_complete = 0"),
      10);
}

class StateTriggers : public testing::MigratedMemoryTest {
 protected:
  struct Journal {
    std::string kind;
    std::optional<int64_t> required;
    int64_t at = 0;
  };

  std::optional<Journal> journal(std::string_view table, int64_t id) {
    auto row = db_.query_row(
        "SELECT invalidation_kind, required_owner_updated_after_ms, invalidated_at_ms "
        "FROM search_document_invalidations WHERE source_table = ?1 AND source_id = ?2",
        [](const Statement& r) -> std::expected<Journal, sqlite::SqliteError> {
          return Journal{r.column_text(0).value(), r.column_optional_int64(1).value(), r.column_int64(2).value()};
        },
        table, std::to_string(id));
    if (!row) return std::nullopt;
    return *row;
  }

  std::optional<int64_t> marker(std::string_view key) {
    return maybe_number(db_, "SELECT (SELECT value FROM memory_markers WHERE key = ?1)", key);
  }
};

TEST_F(StateTriggers, OwnWritesOfAStateRowAreJournalled) {
  for (const StateRow& row : kStateRows) {
    const std::string table(row.table);
    SCOPED_TRACE(table);
    run(db_, row.insert, int64_t{5}, 0.5, int64_t{100});
    auto written = journal(table, 5);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->kind, "source_changed");
    EXPECT_EQ(written->required, std::nullopt);
    EXPECT_EQ(written->at, 100);

    // Each update asks the rebuild to reach at least the change time it replaced.
    run(db_, "UPDATE " + table + " SET confidence = 0.6, updated_at = 200 WHERE id = 5");
    run(db_, "UPDATE " + table + " SET confidence = 0.7, updated_at = 150 WHERE id = 5");
    auto updated = journal(table, 5);
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->kind, "source_changed");
    EXPECT_EQ(updated->required, 200);
    EXPECT_EQ(updated->at, 150);

    run(db_, "DELETE FROM " + table + " WHERE id = 5");
    auto deleted = journal(table, 5);
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->kind, "source_delete");
    EXPECT_EQ(deleted->required, std::nullopt);
    EXPECT_EQ(deleted->at, 150);
    EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM search_document_invalidations WHERE source_table = ?1", table), 1);
  }
}

TEST_F(StateTriggers, EvidenceChangesJournalTheOwnerWithoutDisplacingItsOwnChange) {
  insert_event(db_, 1);
  for (const StateRow& row : kStateRows) run(db_, row.insert, int64_t{8}, 0.5, int64_t{300});
  run(db_, kStateRows[2].insert, int64_t{9}, 0.5, int64_t{400});
  run(db_, "DELETE FROM search_document_invalidations");

  const int64_t before = unix_ms_now();
  for (const StateRow& row : kStateRows) {
    run(db_, "INSERT INTO state_provenance (state_table, state_id, event_id) VALUES (?1, 8, 1)", row.table);
    auto linked = journal(row.table, 8);
    ASSERT_TRUE(linked) << row.table;
    EXPECT_EQ(linked->kind, "evidence_changed");
    EXPECT_EQ(linked->required, 300);
    EXPECT_GE(linked->at, before);
    EXPECT_LE(linked->at, unix_ms_now());
  }

  // A pending change of the owner itself is kept as it is.
  run(db_, "UPDATE commitments SET description = 'send the final draft', updated_at = 450 WHERE id = 9");
  run(db_, "INSERT INTO state_provenance (state_table, state_id, event_id) VALUES ('commitments', 9, 1)");
  auto own = journal("commitments", 9);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->kind, "source_changed");
  EXPECT_EQ(own->required, 400);
  EXPECT_EQ(own->at, 450);

  // Moving a link invalidates the owner it left and the one it joined.
  run(db_, "DELETE FROM search_document_invalidations");
  run(db_, "UPDATE state_provenance SET state_id = 9 WHERE state_table = 'commitments' AND state_id = 8");
  ASSERT_TRUE(journal("commitments", 8));
  EXPECT_EQ(journal("commitments", 8)->kind, "evidence_changed");
  ASSERT_TRUE(journal("commitments", 9));
  EXPECT_EQ(journal("commitments", 9)->required, 450);

  // Losing evidence overrides whatever was pending.
  run(db_, "DELETE FROM state_provenance WHERE state_table = 'commitments' AND state_id = 9");
  auto lost = journal("commitments", 9);
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->kind, "evidence_deleted");
  EXPECT_EQ(lost->required, 450);
}

TEST_F(StateTriggers, NameTriggersRenewTheRosterTokenOnlyForIdentityChanges) {
  struct Case {
    std::string_view table;
    std::string_view name_column;
    std::string_view key;
    const StateRow& row;
  };
  const Case cases[] = {{"people", "display_name", "exact_names:people", kStateRows[0]},
                        {"projects", "name", "exact_names:projects", kStateRows[1]}};
  for (const Case& c : cases) {
    const std::string table(c.table), name(c.name_column);
    SCOPED_TRACE(table);
    EXPECT_EQ(marker(c.key), std::nullopt);
    run(db_, c.row.insert, int64_t{1}, 0.5, int64_t{10});
    auto token = marker(c.key);
    ASSERT_TRUE(token);

    struct Step {
      std::string sql;
      bool renews;
    };
    const Step steps[] = {
        {"UPDATE " + table + " SET confidence = 0.9, updated_at = 20, page_dirty = 1 WHERE id = 1", false},
        {"UPDATE " + table + " SET " + name + " = " + name + " WHERE id = 1", false},
        {"UPDATE " + table + " SET " + name + " = 'Renamed' WHERE id = 1", true},
        {"UPDATE " + table + " SET aliases = '[\"Other\"]' WHERE id = 1", true},
        {"UPDATE " + table + " SET aliases = '[\"Other\"]' WHERE id = 1", false},
        {"UPDATE " + table + " SET aliases = NULL WHERE id = 1", true},
        {"UPDATE " + table + " SET id = 2 WHERE id = 1", true},
        {"DELETE FROM " + table + " WHERE id = 2", true},
    };
    for (const Step& step : steps) {
      run(db_, step.sql);
      auto now = marker(c.key);
      ASSERT_TRUE(now) << step.sql;
      if (step.renews) EXPECT_NE(*now, *token) << step.sql;
      else EXPECT_EQ(*now, *token) << step.sql;
      token = now;
    }
  }
  // The other table's writes never touch a roster token.
  run(db_, kStateRows[2].insert, int64_t{1}, 0.5, int64_t{10});
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM memory_markers WHERE key LIKE 'exact_names:%'"), 2);
}

TEST_F(StateTriggers, ActionMatchTokenFollowsActionRowsAndTheirLinks) {
  insert_event(db_, 1);
  run(db_, kStateRows[2].insert, int64_t{1}, 0.5, int64_t{10});
  run(db_, kStateRows[0].insert, int64_t{1}, 0.5, int64_t{10});
  auto token = marker("action_matches");

  struct Step {
    std::string_view sql;
    bool renews;
  };
  const Step steps[] = {
      {"UPDATE commitments SET confidence = 0.3, last_evidence_at = 50 WHERE id = 1", false},
      {"UPDATE commitments SET status = 'done' WHERE id = 1", true},
      {"INSERT INTO state_provenance (id, state_table, state_id, event_id) VALUES (1, 'commitments', 1, 1)", true},
      {"INSERT INTO state_provenance (id, state_table, state_id, event_id) VALUES (2, 'people', 1, 1)", false},
      {"UPDATE state_provenance SET weight = 0.5 WHERE id = 1", false},
      {"UPDATE state_provenance SET quote = 'said something' WHERE id = 1", true},
      {"DELETE FROM state_provenance WHERE id = 1", true},
  };
  for (const Step& step : steps) {
    run(db_, step.sql);
    auto now = marker("action_matches");
    if (step.renews) EXPECT_NE(now, token) << step.sql;
    else EXPECT_EQ(now, token) << step.sql;
    token = now;
  }

  // Reviewed links of people and projects move their own token instead.
  EXPECT_EQ(marker("reviewed_entities"), std::nullopt);
  run(db_, "UPDATE state_provenance SET batch_reviewed = 1, quote = 'said something' WHERE id = 2");
  EXPECT_NE(marker("reviewed_entities"), std::nullopt);
}

TEST_F(StateTriggers, ProvenanceNeedsItsEventAndKeepsItFromBeingDeleted) {
  insert_event(db_, 1);
  run(db_, kStateRows[0].insert, int64_t{1}, 0.5, int64_t{10});

  EXPECT_EQ(
      refusal_code(db_, "INSERT INTO state_provenance (state_table, state_id, event_id) VALUES ('people', 1, 99)"),
      SQLITE_CONSTRAINT_FOREIGNKEY);
  EXPECT_EQ(
      refusal_code(db_, "INSERT INTO state_provenance (state_table, state_id, event_id) VALUES ('threads', 1, 1)"),
      SQLITE_CONSTRAINT_CHECK);
  EXPECT_EQ(refusal_code(db_,
                         "INSERT INTO state_provenance (state_table, state_id, event_id, batch_reviewed) "
                         "VALUES ('people', 1, 1, 2)"),
            SQLITE_CONSTRAINT_CHECK);
  run(db_, "INSERT INTO state_provenance (state_table, state_id, event_id) VALUES ('people', 1, 1)");
  EXPECT_DOUBLE_EQ(real(db_, "SELECT weight FROM state_provenance"), 1.0);

  // No delete action: the evidence must be removed before its event.
  EXPECT_EQ(refusal_code(db_, "DELETE FROM event_log WHERE id = 1"), SQLITE_CONSTRAINT_FOREIGNKEY);
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM state_provenance"), 1);
  run(db_, "DELETE FROM state_provenance WHERE event_id = 1");
  run(db_, "DELETE FROM event_log WHERE id = 1");

  // A state row keeps no link of its own to its evidence: removing it leaves the links to their owner.
  insert_event(db_, 2);
  run(db_, "INSERT INTO state_provenance (state_table, state_id, event_id) VALUES ('people', 1, 2)");
  run(db_, "DELETE FROM people WHERE id = 1");
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM state_provenance WHERE state_id = 1"), 1);
}

TEST_F(StateTriggers, ActionRowsReferToExistingPeopleAndProjects) {
  run(db_, kStateRows[0].insert, int64_t{1}, 0.5, int64_t{10});
  EXPECT_EQ(refusal_code(db_,
                         "INSERT INTO commitments (direction, counterparty_id, description, status, confidence, "
                         "created_at, updated_at, last_evidence_at) VALUES ('theirs', 42, 'x', 'open', 0.5, 1, 1, 1)"),
            SQLITE_CONSTRAINT_FOREIGNKEY);
  run(db_,
      "INSERT INTO open_loops (id, kind, description, counterparty_id, opened_at, status, confidence, created_at, "
      "updated_at, last_evidence_at) VALUES (1, 'follow_up', 'ping', 1, 1, 'open', 0.5, 1, 1, 1)");
  EXPECT_EQ(refusal_code(db_, "DELETE FROM people WHERE id = 1"), SQLITE_CONSTRAINT_FOREIGNKEY);
  run(db_, "UPDATE open_loops SET counterparty_id = NULL WHERE counterparty_id = 1");
  run(db_, "DELETE FROM people WHERE id = 1");
}

TEST_F(StateTriggers, SplitEventsGoWithTheirBlock) {
  run(db_, "INSERT INTO state_merge_blocks (id, state_table, kept_id, split_id, created_at) VALUES (1, 'people', 3, 4, 9)");
  run(db_, "INSERT OR IGNORE INTO state_split_events (block_id, event_id) VALUES (1, 10), (1, 11), (1, 10)");
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM state_split_events"), 2);
  EXPECT_EQ(refusal_code(db_,
                         "INSERT INTO state_merge_blocks (state_table, kept_id, split_id, created_at) "
                         "VALUES ('people', 3, 4, 10)"),
            SQLITE_CONSTRAINT_UNIQUE);
  EXPECT_EQ(refusal_code(db_,
                         "INSERT INTO state_merge_blocks (state_table, kept_id, split_id, created_at) "
                         "VALUES ('people', 5, 5, 10)"),
            SQLITE_CONSTRAINT_CHECK);
  run(db_, "DELETE FROM state_merge_blocks WHERE id = 1");
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM state_split_events"), 0);
}

}  // namespace
}  // namespace ombrix_memory
