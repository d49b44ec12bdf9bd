// Migrations of the traceability log, the knowledge tables, wiki relation
// evidence and loop signals: rebuilds keep their rows, rewrites touch only what
// they should, and the triggers keep the derived rows in step.
#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/migrate_to.h"
#include "ombrix_memory/testing/sql.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_memory {
namespace {

using sqlite::Connection;
using testing::column_texts;
using testing::migrate_rest;
using testing::refusal_code;
using testing::run;
using testing::scalar_int;
using testing::scalar_text;

// Every row of `table` with every column, each value quoted so that its storage class shows.
std::vector<std::string> snapshot(Connection& db, const std::string& table) {
  std::string expression;
  for (const auto& column : column_texts(db, "SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid")) {
    expression += (expression.empty() ? "" : " || '|' || ") + ("quote(" + column + ")");
  }
  return column_texts(db, "SELECT " + expression + " FROM " + table + " ORDER BY rowid");
}

void expect_clean(Connection& db) {
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM pragma_foreign_key_check"), 0);
  EXPECT_EQ(column_texts(db, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

void add_event(Connection& db, int64_t id, std::string_view content) {
  run(db,
      "INSERT INTO event_log (id, ts, source, kind, content, content_hash, last_seen_at)"
      " VALUES (?1, 1000 + ?1, 'user', 'note', ?2, printf('%016x', ?1), 1000 + ?1)",
      id, content);
}

// ---------------------------------------------------------------------------
// traceability_log: each widening rebuild.

struct RouteWidening {
  int32_t version;
  const char* new_route;
};

void PrintTo(const RouteWidening& widening, std::ostream* out) {
  *out << "V" << widening.version << " adds " << widening.new_route;
}

class TraceabilityRebuild : public ::testing::TestWithParam<RouteWidening> {};

TEST_P(TraceabilityRebuild, KeepsRowsAndWidensOnlyTheRouteCheck) {
  const auto [version, new_route] = GetParam();
  testing::TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  testing::migrate_to(db, version - 1);

  const char* insert =
      "INSERT INTO traceability_log (ts, route, purpose, destination, chunk_bytes, chunk_xxh64, third_party)"
      " VALUES (?1, ?2, 'probe', 'example.org', 0, '', 0)";
  // The route is new with this version: the table before it refuses it.
  EXPECT_EQ(refusal_code(db, insert, int64_t{1}, new_route), SQLITE_CONSTRAINT_CHECK);

  run(db,
      "INSERT INTO traceability_log (id, ts, route, purpose, destination, chunk_bytes, chunk_xxh64, third_party)"
      " VALUES (7, 1700000000000, 'billing', 'account.sign_in', 'accounts.example', 0, 'ef46db3751d8e999', 0),"
      " (9, 1700000000500, 'mcp', 'mcp_tool_read', 'mcp.example', 4096, '0123456789abcdef', 1),"
      " (12, 1700000000500, 'composio', 'integration.send_email', 'gmail', 18, 'fedcba9876543210', 1)");
  if (version > 67) run(db, "UPDATE traceability_log SET kind = 'retry' WHERE id = 9");
  if (version > 71) run(db, "UPDATE traceability_log SET url = 'https://example.org/a' WHERE id = 12");
  const auto columns_before = column_texts(db, "SELECT name FROM pragma_table_info('traceability_log') ORDER BY cid");
  const auto rows_before = snapshot(db, "traceability_log");
  ASSERT_EQ(rows_before.size(), 3u);

  testing::migrate_to(db, version);

  EXPECT_EQ(column_texts(db, "SELECT name FROM pragma_table_info('traceability_log') ORDER BY cid"), columns_before);
  EXPECT_EQ(snapshot(db, "traceability_log"), rows_before);
  EXPECT_EQ(scalar_int(db, "SELECT strict FROM pragma_table_list WHERE name = 'traceability_log'"), 1);
  EXPECT_EQ(column_texts(db, "SELECT name FROM pragma_index_info('idx_traceability_ts')"),
            std::vector<std::string>{"ts"});
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM sqlite_schema WHERE name LIKE 'traceability_log_%'"), 0)
      << "no leftover of the rebuild";

  EXPECT_EQ(refusal_code(db, insert, int64_t{2}, new_route), 0);
  EXPECT_EQ(refusal_code(db, insert, int64_t{3}, "carrier_pigeon"), SQLITE_CONSTRAINT_CHECK);
  EXPECT_EQ(refusal_code(db, insert, int64_t{4}, "MCP"), SQLITE_CONSTRAINT_CHECK);
  // New rows continue after the kept ids.
  EXPECT_EQ(scalar_int(db, "SELECT id FROM traceability_log WHERE ts = 2"), 13);
  expect_clean(db);
}

INSTANTIATE_TEST_SUITE_P(Widenings, TraceabilityRebuild,
                         ::testing::Values(RouteWidening{13, "asr"}, RouteWidening{14, "local_agent"},
                                           RouteWidening{18, "batch_relay"}, RouteWidening{31, "support"},
                                           RouteWidening{46, "web"}, RouteWidening{91, "live_relay"}),
                         [](const auto& info) { return "V" + std::to_string(info.param.version); });

TEST(TraceabilityLog, LatestShapeAcceptsEveryRouteAndKindAndDefaultsToEgress) {
  testing::TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  ASSERT_NO_FATAL_FAILURE(migrate_rest(db));
  for (const char* route : {"batch_api", "batch_relay", "messages_api", "live_relay", "mcp", "composio", "billing", "asr",
                            "local_agent", "support", "web"}) {
    run(db,
        "INSERT INTO traceability_log (ts, route, purpose, destination, chunk_bytes, chunk_xxh64)"
        " VALUES (1, ?1, 'p', 'd', 0, '')",
        route);
  }
  EXPECT_EQ(
      scalar_int(db, "SELECT count(*) FROM traceability_log WHERE kind = 'egress' AND third_party = 0 AND url IS NULL"),
      11);
  EXPECT_EQ(
      refusal_code(db,
                   "INSERT INTO traceability_log (ts, route, purpose, destination, chunk_bytes, chunk_xxh64, kind)"
                   " VALUES (1, 'web', 'p', 'd', 0, '', 'retried')"),
      SQLITE_CONSTRAINT_CHECK);
}

// ---------------------------------------------------------------------------
// V70: destinations of confirmed sends become the service.

TEST(TraceabilityLog, SendDestinationsAreRewrittenByPurposeOnly) {
  struct Row {
    const char* purpose;
    const char* destination_before;
    const char* destination_after;
  };
  const std::vector<Row> rows = {
      {"integration.send_email", "alice@example.com", "gmail"},
      {"integration.post_message", "#general", "slack"},
      {"integration.add_reaction", "#random", "slack"},
      {"integration.create_calendar_event", "Dentist", "gcal"},
      {"integration.update_calendar_event", "Standup", "gcal"},
      {"integration.post_comment", "org/repo#12", "github"},
      {"integration.create_document", "Plan.docx", "gdrive"},
      {"integration.update_document", "Roadmap", "notion"},
      {"integration.change_issue_status", "ENG-42", "linear"},
      // Not a confirmed send: untouched, including near misses of a send purpose.
      {"gmail_read", "gmail.googleapis.com", "gmail.googleapis.com"},
      {"Integration.send_email", "bob@example.com", "bob@example.com"},
      {"integration.send_email_draft", "carol@example.com", "carol@example.com"},
  };
  testing::TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  testing::migrate_to(db, 69);
  int64_t ts = 100;
  for (const auto& row : rows) {
    run(db,
        "INSERT INTO traceability_log (ts, route, purpose, destination, chunk_bytes, chunk_xxh64, third_party, kind)"
        " VALUES (?1, 'composio', ?2, ?3, ?1, printf('%016x', ?1), 1, 'egress')",
        ts++, row.purpose, row.destination_before);
  }
  const std::string other_columns =
      "SELECT id || '|' || ts || '|' || route || '|' || purpose || '|' || chunk_bytes || '|' || chunk_xxh64 || '|' ||"
      " third_party || '|' || kind FROM traceability_log ORDER BY id";
  const auto before = column_texts(db, other_columns);

  testing::migrate_to(db, 70);

  for (const auto& row : rows) {
    EXPECT_EQ(scalar_text(db, "SELECT destination FROM traceability_log WHERE purpose = ?1", row.purpose),
              row.destination_after)
        << row.purpose;
  }
  EXPECT_EQ(column_texts(db, other_columns), before);
}

// ---------------------------------------------------------------------------
// Knowledge entities: full-text sync, evidence lifetime and the two views.

int64_t fts_hits(Connection& db, std::string_view query) {
  return scalar_int(db, "SELECT count(*) FROM knowledge_entities_fts WHERE knowledge_entities_fts MATCH ?1", query);
}

void expect_fts_consistent(Connection& db) {
  run(db, "INSERT INTO knowledge_entities_fts (knowledge_entities_fts) VALUES ('integrity-check')");
}

TEST(KnowledgeEntities, FullTextIndexIsFilledFromRowsThatPredateIt) {
  testing::TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  testing::migrate_to(db, 38);
  add_event(db, 1, "Baking sourdough on Sundays");
  run(db,
      "INSERT INTO knowledge_entities (id, kind, name, context, extraction_key, confidence, created_at, updated_at)"
      " VALUES (4, 'topic', 'Sourdough', 'Baking', 'topic:9:sourdough:baking', 0.6, 1, 1)");
  run(db, "INSERT INTO knowledge_provenance (entity_id, event_id, quote) VALUES (4, 1, 'Baking sourdough')");

  testing::migrate_to(db, 39);
  EXPECT_EQ(scalar_int(db, "SELECT rowid FROM knowledge_entities_fts WHERE knowledge_entities_fts MATCH 'dough'"), 4);
  expect_fts_consistent(db);

  ASSERT_NO_FATAL_FAILURE(migrate_rest(db));
  EXPECT_EQ(scalar_int(db, "SELECT v FROM knowledge_entities_fts_config WHERE k = 'pgsz'"), 3960);
  EXPECT_EQ(fts_hits(db, "baking"), 1);
  expect_fts_consistent(db);
}

TEST(KnowledgeEntities, FullTextIndexFollowsInsertsUpdatesAndEvidenceLoss) {
  testing::TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  ASSERT_NO_FATAL_FAILURE(migrate_rest(db));
  add_event(db, 1, "We use Kubernetes for deployment");
  add_event(db, 2, "Kubernetes again");
  run(db,
      "INSERT INTO knowledge_entities (id, kind, name, context, extraction_key, confidence, created_at, updated_at)"
      " VALUES (1, 'tool', 'Kubernetes', 'deployment', 'tool:10:kubernetes:deployment', 0.6, 1, 1),"
      " (2, 'organization', 'Acme Corp', 'employer', 'organization:9:acme corp:employer', 0.5, 1, 1)");
  run(db, "INSERT INTO knowledge_provenance (entity_id, event_id, quote) VALUES (1, 1, 'use Kubernetes'), (1, 2, NULL),"
          " (2, 1, NULL)");
  EXPECT_EQ(fts_hits(db, "kubernetes"), 1);
  EXPECT_EQ(fts_hits(db, "deploy"), 1);
  expect_fts_consistent(db);

  // An update of other columns leaves the index alone; a new context replaces the old one.
  run(db, "UPDATE knowledge_entities SET updated_at = 5, confidence = 0.4 WHERE id = 1");
  run(db, "UPDATE knowledge_entities SET context = 'container orchestration' WHERE id = 1");
  EXPECT_EQ(fts_hits(db, "deployment"), 0);
  EXPECT_EQ(fts_hits(db, "orchestration"), 1);
  expect_fts_consistent(db);

  // Losing one of two pieces of evidence keeps the entity; losing the last removes it and its index entry.
  run(db, "DELETE FROM knowledge_provenance WHERE entity_id = 1 AND event_id = 2");
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM knowledge_entities WHERE id = 1"), 1);
  run(db, "DELETE FROM event_log WHERE id = 1");
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM knowledge_provenance"), 0);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM knowledge_entities"), 0);
  EXPECT_EQ(fts_hits(db, "kubernetes"), 0);
  EXPECT_EQ(fts_hits(db, "acme"), 0);
  expect_fts_consistent(db);
  expect_clean(db);
}

TEST(KnowledgeEntities, ConstraintsRefuseOverconfidentAndUnknownKindsAndDuplicateKeys) {
  testing::TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  ASSERT_NO_FATAL_FAILURE(migrate_rest(db));
  const char* insert =
      "INSERT INTO knowledge_entities (kind, name, context, extraction_key, confidence, created_at, updated_at)"
      " VALUES (?1, 'n', 'c', ?2, ?3, 1, 1)";
  EXPECT_EQ(refusal_code(db, insert, "topic", "k1", 0.6), 0);
  EXPECT_EQ(refusal_code(db, insert, "topic", "k2", 0.61), SQLITE_CONSTRAINT_CHECK);
  EXPECT_EQ(refusal_code(db, insert, "topic", "k3", -0.01), SQLITE_CONSTRAINT_CHECK);
  EXPECT_EQ(refusal_code(db, insert, "person", "k4", 0.5), SQLITE_CONSTRAINT_CHECK);
  EXPECT_EQ(refusal_code(db, insert, "tool", "k1", 0.5), SQLITE_CONSTRAINT_UNIQUE);
  EXPECT_EQ(refusal_code(db, "INSERT INTO knowledge_provenance (entity_id, event_id) VALUES (1, 99)"),
            SQLITE_CONSTRAINT_FOREIGNKEY);
}

void add_person(Connection& db, int64_t id, std::string_view name, const char* summary, double confidence) {
  run(db,
      "INSERT INTO people (id, display_name, relationship_summary, confidence, created_at, updated_at, last_evidence_at)"
      " VALUES (?1, ?2, ?3, ?4, 1, 1, 1)",
      id, name, summary ? std::optional<std::string>(summary) : std::nullopt, confidence);
}

void add_project(Connection& db, int64_t id, std::string_view name, const char* summary, double confidence) {
  run(db,
      "INSERT INTO projects (id, name, status, summary, confidence, created_at, updated_at, last_evidence_at)"
      " VALUES (?1, ?2, 'active', ?3, ?4, 1, 1, 1)",
      id, name, summary ? std::optional<std::string>(summary) : std::nullopt, confidence);
}

void add_entity(Connection& db, int64_t id, std::string_view kind, std::string_view name, std::string_view context) {
  run(db,
      "INSERT INTO knowledge_entities (id, kind, name, context, extraction_key, confidence, created_at, updated_at)"
      " VALUES (?1, ?2, ?3, ?4, ?2 || ':' || ?1, 0.6, 1, 1)",
      id, kind, name, context);
}

void link_state(Connection& db, std::string_view table, int64_t id, int64_t event) {
  run(db, "INSERT INTO state_provenance (state_table, state_id, event_id, weight) VALUES (?1, ?2, ?3, 1.0)", table, id,
      event);
}

TEST(KnowledgeViews, NodesAndLinksSpanPeopleProjectsAndEntities) {
  testing::TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  ASSERT_NO_FATAL_FAILURE(migrate_rest(db));
  add_event(db, 1, "Ann works on Apollo with Rust");
  add_event(db, 2, "Apollo review");
  add_person(db, 3, "Ann", nullptr, 0.7);
  add_person(db, 8, "Ben", "colleague", 0.25);
  add_project(db, 5, "Apollo", nullptr, 0.9);
  add_entity(db, 11, "tool", "Rust", "language");
  run(db,
      "INSERT INTO commitments (id, direction, description, status, confidence, created_at, updated_at, last_evidence_at)"
      " VALUES (2, 'mine', 'send the deck', 'open', 0.8, 1, 1, 1)");
  link_state(db, "people", 3, 1);
  link_state(db, "projects", 5, 1);
  link_state(db, "projects", 5, 2);
  link_state(db, "commitments", 2, 1);
  run(db, "INSERT INTO knowledge_provenance (entity_id, event_id, quote) VALUES (11, 1, 'with Rust')");

  EXPECT_EQ(column_texts(db,
                         "SELECT key || '|' || kind || '|' || name || '|' || detail || '|' || confidence"
                         " FROM knowledge_nodes ORDER BY key"),
            (std::vector<std::string>{"knowledge-11|tool|Rust|language|0.6", "person-3|person|Ann||0.7",
                                      "person-8|person|Ben|colleague|0.25", "project-5|project|Apollo||0.9"}));
  EXPECT_EQ(column_texts(db, "SELECT key || '|' || event_id FROM knowledge_links ORDER BY key, event_id"),
            (std::vector<std::string>{"knowledge-11|1", "person-3|1", "project-5|1", "project-5|2"}));
  EXPECT_EQ(column_texts(db, "SELECT name FROM pragma_table_info('knowledge_nodes') ORDER BY cid"),
            (std::vector<std::string>{"key", "kind", "name", "detail", "confidence"}));
  EXPECT_EQ(column_texts(db, "SELECT name FROM pragma_table_info('knowledge_links') ORDER BY cid"),
            (std::vector<std::string>{"key", "event_id"}));
}

// ---------------------------------------------------------------------------
// wiki_relation_evidence: clean-up through knowledge rows and events.

struct WikiCleanup {
  const char* name;
  const char* removal;
  std::vector<std::string> remaining;  // from_key>to_key@event, in key order
};

void PrintTo(const WikiCleanup& cleanup, std::ostream* out) { *out << cleanup.removal; }

class WikiRelationCleanup : public ::testing::TestWithParam<WikiCleanup> {};

TEST_P(WikiRelationCleanup, RemovesExactlyTheEvidenceThatLostItsSupport) {
  const WikiCleanup& c = GetParam();
  testing::TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  ASSERT_NO_FATAL_FAILURE(migrate_rest(db));
  add_event(db, 1, "Ann uses Rust\nRust depends on LLVM");
  add_event(db, 2, "Ann uses Rust");
  add_person(db, 3, "Ann", nullptr, 0.7);
  add_entity(db, 11, "tool", "Rust", "language");
  add_entity(db, 12, "tool", "LLVM", "compiler");
  link_state(db, "people", 3, 1);
  run(db, "INSERT INTO knowledge_provenance (entity_id, event_id, quote) VALUES (11, 1, 'Rust'), (11, 2, 'Rust'),"
          " (12, 1, 'LLVM')");
  // The last row is held only by its event and its two endpoints' existence: neither is linked to event 2.
  run(db,
      "INSERT INTO wiki_relation_evidence (from_key, to_key, kind, event_id, quote) VALUES"
      " ('person-3', 'knowledge-11', 'uses', 1, 'Ann uses Rust'),"
      " ('person-3', 'knowledge-11', 'uses', 2, 'Ann uses Rust'),"
      " ('knowledge-11', 'knowledge-12', 'depends_on', 1, 'Rust depends on LLVM'),"
      " ('person-3', 'knowledge-12', 'owns', 2, 'Ann owns LLVM')");

  auto removed = db.execute_batch(c.removal);
  ASSERT_TRUE(removed) << removed.error().to_string();

  EXPECT_EQ(column_texts(db,
                         "SELECT from_key || '>' || to_key || '@' || event_id FROM wiki_relation_evidence"
                         " ORDER BY from_key, to_key, event_id"),
            c.remaining);
  expect_clean(db);
}

INSTANTIATE_TEST_SUITE_P(
    Removals, WikiRelationCleanup,
    ::testing::Values(
        WikiCleanup{"UnlinkingAnEntityFromOneEvent", "DELETE FROM knowledge_provenance WHERE entity_id = 11 AND event_id = 1",
                    {"person-3>knowledge-11@2", "person-3>knowledge-12@2"}},
        // The entity loses its last evidence, so it goes too, and with it every relation that names it.
        WikiCleanup{"UnlinkingTheLastEvidenceOfAnEntity", "DELETE FROM knowledge_provenance WHERE entity_id = 12",
                    {"person-3>knowledge-11@1", "person-3>knowledge-11@2"}},
        WikiCleanup{"DeletingAnEntity", "DELETE FROM knowledge_entities WHERE id = 12",
                    {"person-3>knowledge-11@1", "person-3>knowledge-11@2"}},
        WikiCleanup{"DeletingAnEntityNoRelationNames", "DELETE FROM knowledge_entities WHERE id = 99",
                    {"knowledge-11>knowledge-12@1", "person-3>knowledge-11@1", "person-3>knowledge-11@2",
                     "person-3>knowledge-12@2"}},
        WikiCleanup{"DeletingAnEvent", "DELETE FROM event_log WHERE id = 2",
                    {"knowledge-11>knowledge-12@1", "person-3>knowledge-11@1"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WikiRelationEvidence, RefusesSelfRelationsUnknownKindsAndQuotesOutOfBounds) {
  testing::TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  ASSERT_NO_FATAL_FAILURE(migrate_rest(db));
  add_event(db, 1, "x");
  const char* insert =
      "INSERT INTO wiki_relation_evidence (from_key, to_key, kind, event_id, quote) VALUES (?1, ?2, ?3, ?4, ?5)";
  const std::string longest(800, 'q');
  const std::string too_long = std::string(799, 'q') + "\xC3\xA9";  // 801 bytes, 800 characters
  EXPECT_EQ(refusal_code(db, insert, "person-1", "project-2", "works_on", int64_t{1}, longest), 0);
  EXPECT_EQ(refusal_code(db, insert, "person-1", "project-2", "owns", int64_t{1}, too_long), SQLITE_CONSTRAINT_CHECK);
  EXPECT_EQ(refusal_code(db, insert, "person-1", "project-2", "owns", int64_t{1}, ""), SQLITE_CONSTRAINT_CHECK);
  EXPECT_EQ(refusal_code(db, insert, "person-1", "person-1", "owns", int64_t{1}, "q"), SQLITE_CONSTRAINT_CHECK);
  EXPECT_EQ(refusal_code(db, insert, "person-1", "project-2", "likes", int64_t{1}, "q"), SQLITE_CONSTRAINT_CHECK);
  EXPECT_EQ(refusal_code(db, insert, "person-1", "project-2", "works_on", int64_t{1}, "again"),
            SQLITE_CONSTRAINT_PRIMARYKEY);
  EXPECT_EQ(refusal_code(db, insert, "person-1", "project-2", "owns", int64_t{2}, "q"), SQLITE_CONSTRAINT_FOREIGNKEY);
}

// ---------------------------------------------------------------------------
// Loop signals live and die with their event.

TEST(LoopSignals, DeletingTheEventRemovesSignalsAndTheirReads) {
  testing::TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  ASSERT_NO_FATAL_FAILURE(migrate_rest(db));
  add_event(db, 1, "I will send the deck");
  add_event(db, 2, "Blocked on review");
  const char* insert =
      "INSERT INTO loop_signals (id, window_id, kind, text, norm, event_id, quote, created_at)"
      " VALUES (?1, ?2, ?3, 'text', ?4, ?5, 'quote', 1)";
  run(db, insert, int64_t{1}, "w1", "commitment", "send the deck", int64_t{1});
  run(db, insert, int64_t{2}, "w2", "commitment", "send the deck", int64_t{1});
  run(db, insert, int64_t{3}, "w1", "blocker", "review", int64_t{2});
  EXPECT_EQ(refusal_code(db, insert, int64_t{4}, "w1", "commitment", "send the deck", int64_t{2}),
            SQLITE_CONSTRAINT_UNIQUE);
  EXPECT_EQ(refusal_code(db, insert, int64_t{5}, "w1", "todo", "x", int64_t{2}), SQLITE_CONSTRAINT_CHECK);
  run(db, "INSERT INTO loop_signal_reads (signal_id, read_at) VALUES (1, 5), (3, 5)");

  run(db, "DELETE FROM event_log WHERE id = 1");

  EXPECT_EQ(column_texts(db, "SELECT id FROM loop_signals ORDER BY id"), std::vector<std::string>{"3"});
  EXPECT_EQ(column_texts(db, "SELECT signal_id FROM loop_signal_reads"), std::vector<std::string>{"3"});
  expect_clean(db);
}

TEST(StateDisputes, OneDisputePerPairAndFieldWithKnownStatusesOnly) {
  testing::TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  ASSERT_NO_FATAL_FAILURE(migrate_rest(db));
  const char* insert =
      "INSERT INTO state_disputes (state_table, field, earlier_id, later_id, earlier_value, later_value, created_at)"
      " VALUES ('commitments', ?1, 1, 2, 'theirs:4', 'mine', 10)";
  run(db, insert, "owner");
  EXPECT_EQ(
      scalar_text(db, "SELECT status || '|' || quote(resolution) || '|' || quote(resolved_at) FROM state_disputes"),
      "open|NULL|NULL");
  EXPECT_EQ(refusal_code(db, insert, "owner"), SQLITE_CONSTRAINT_UNIQUE);
  EXPECT_EQ(refusal_code(db, insert, "due_at"), 0);
  EXPECT_EQ(refusal_code(db, "UPDATE state_disputes SET status = 'closed'"), SQLITE_CONSTRAINT_CHECK);
  EXPECT_EQ(refusal_code(db, "UPDATE state_disputes SET resolution = 'dismissed'"), SQLITE_CONSTRAINT_CHECK);
  EXPECT_EQ(
      refusal_code(db, "UPDATE state_disputes SET status = 'resolved', resolution = 'kept_both', resolved_at = 11"), 0);
}

}  // namespace
}  // namespace ombrix_memory
