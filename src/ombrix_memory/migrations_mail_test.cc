// Mail triage store, coding-agent session and memory import tables: seeds,
// learning-custody views, and the constraints and cascades readers rely on.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/row_columns.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/migrate_to.h"
#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_memory {
namespace {

using sqlite::Connection;
using testing::run_batch;
using testing::scalar_int;
using testing::TempDir;

constexpr int kSqliteConstraint = 19;  // SQLITE_CONSTRAINT

const std::string kDigest(64, 'a');

std::set<int64_t> ids(Connection& db, const std::string& sql) {
  auto statement = db.prepare(sql);
  EXPECT_TRUE(statement) << sql;
  std::set<int64_t> out;
  while (statement) {
    auto row = statement->step();
    EXPECT_TRUE(row) << sql;
    if (!row || !*row) break;
    out.insert(statement->column_int64(0).value());
  }
  return out;
}

// True when the statement was refused by a constraint (CHECK, NOT NULL, UNIQUE or foreign key).
template <class... Args>
bool refused(Connection& db, const std::string& sql, const Args&... args) {
  auto done = db.execute(sql, args...);
  return !done && done.error().primary_code() == kSqliteConstraint;
}

void add_event(Connection& db, int64_t id) {
  auto done = db.execute(
      "INSERT INTO event_log (id, ts, source, kind, content, content_hash, last_seen_at) "
      "VALUES (?1, ?1, 'gmail', 'thread', 'body ' || ?1, printf('%016x', ?1), ?1)",
      id);
  ASSERT_TRUE(done) << done.error().to_string();
}

class MailStoreSchema : public testing::MigratedMemoryTest {};

struct Label {
  std::string key, name, default_bucket;
  int64_t sort_order;
  bool operator==(const Label&) const = default;
};

TEST(MailTriageMigrations, SeedsTheNineBuiltInLabels) {
  TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  testing::migrate_to(db, 33);

  const std::vector<Label> expected = {
      {"people", "People", "important", 10},
      {"team", "Team", "important", 20},
      {"calendar", "Calendar", "important", 30},
      {"finance", "Finance", "important", 40},
      {"notification", "Notifications", "other", 50},
      {"news", "News", "other", 60},
      {"marketing", "Marketing", "other", 70},
      {"social", "Social", "other", 80},
      {"pitch", "Pitch", "other", 90},
  };
  auto labels = db.query_rows("SELECT key, name, default_bucket, sort_order FROM mail_labels ORDER BY sort_order",
                              [](const sqlite::Statement& row) -> std::expected<Label, sqlite::SqliteError> {
                                sqlite::RowColumns columns(row);
                                Label label{columns.text(0), columns.text(1), columns.text(2), columns.integer(3)};
                                if (columns.error()) return std::unexpected(*columns.error());
                                return label;
                              });
  ASSERT_TRUE(labels) << labels.error().to_string();
  EXPECT_EQ(*labels, expected);

  // Every built-in has the same remaining columns: no definition or Gmail id,
  // no examples, both standing approvals off, enabled, zero timestamps.
  EXPECT_EQ(
      scalar_int(db,
                 "SELECT count(*) FROM mail_labels WHERE kind = 'builtin' AND definition IS NULL AND examples = '[]' "
                 "AND auto_archive = 0 AND sync_to_gmail = 0 AND gmail_label_id IS NULL AND enabled = 1 "
                 "AND created_at_ms = 0 AND updated_at_ms = 0"),
      9);
}

TEST(MailTriageMigrations, SettingsHoldExactlyOneSwitchedOnRow) {
  TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  testing::migrate_to(db, 34);

  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM mail_triage_settings"), 1);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM mail_triage_settings WHERE id = 1 AND enabled = 1"), 1);
  EXPECT_TRUE(refused(db, "INSERT INTO mail_triage_settings (id, enabled) VALUES (2, 1)"));
  EXPECT_TRUE(refused(db, "UPDATE mail_triage_settings SET enabled = 2"));
}

// Feedback events and lessons of the other platform's mail lane, as the two views must list them.
class MailLearningViews : public MailStoreSchema {
 protected:
  void SetUp() override {
    add_event(db_, 1);
    run_batch(db_, R"sql(
      INSERT INTO feedback_events (id, ts_ms, kind, scope, scope_ref) VALUES
        (1, 1, 'state_resolve', 'global', 'windows-mail:thread-a'),
        (2, 2, 'state_resolve', 'global', 'Windows-Mail:thread-b'),
        (3, 3, 'state_resolve', 'global', 'windows-mailbox'),
        (4, 4, 'state_resolve', 'global', 'com.example.mail'),
        (5, 5, 'state_resolve', 'global', NULL),
        (6, 6, 'state_resolve', 'global', 'x-windows-mail:thread-c'),
        (7, 7, 'state_resolve', 'global', NULL);
      INSERT INTO mail_triage_feedback (id, ts_ms, thread_key, from_label_key, to_label_key, from_bucket, to_bucket, origin)
        VALUES (10, 1, 'gmail:a', 'news', 'people', 'other', 'important', 'ui'),
               (11, 2, 'gmail:b', 'news', 'people', 'other', 'important', 'ui');
    )sql");
    // Event 5 is registered in the custody table; event 1 both matches the
    // prefix and is registered, and must still be listed once.
    for (auto [feedback_id, feedback_event_id] : {std::pair<int64_t, int64_t>{10, 5}, {11, 1}}) {
      auto done = db_.execute(
          "INSERT INTO windows_mail_feedback_sources (feedback_id, feedback_event_id, event_id, thread_key, "
          "owner_digest, source_fingerprint, metadata_digest, feedback_digest, sender_domain, counterpart_digest) "
          "VALUES (?1, ?2, 1, 'gmail:a', ?3, ?3, ?3, ?3, 'example.com', ?3)",
          feedback_id, feedback_event_id, kDigest);
      ASSERT_TRUE(done) << done.error().to_string();
    }
    run_batch(db_, R"sql(
      INSERT INTO lessons (id, kind, scope, scope_ref, instruction, confidence, created_at, updated_at, last_evidence_at) VALUES
        (101, 'preference', 'global', 'WINDOWS-MAIL:lane', 'by prefix', 0.5, 1, 1, 1),
        (102, 'preference', 'global', NULL, 'registered', 0.5, 1, 1, 1),
        (103, 'preference', 'global', NULL, 'cites prefixed mail feedback', 0.5, 1, 1, 1),
        (104, 'preference', 'global', NULL, 'cites registered mail feedback', 0.5, 1, 1, 1),
        (105, 'preference', 'global', 'com.example.mail', 'cites ordinary feedback', 0.5, 1, 1, 1),
        (106, 'preference', 'global', NULL, 'no mail link at all', 0.5, 1, 1, 1),
        (107, 'preference', 'global', 'windows-mail:lane', 'every route at once', 0.5, 1, 1, 1);
      INSERT INTO lesson_provenance (lesson_id, feedback_event_id) VALUES
        (103, 2), (104, 5), (105, 4), (105, 3), (107, 1), (107, 2);
    )sql");
    auto done = db_.execute(
        "INSERT INTO windows_mail_lesson_sources (lesson_id, owner_digest, instruction_digest, authoring) "
        "VALUES (?1, ?2, ?2, 'corrections')",
        int64_t{102}, kDigest);
    ASSERT_TRUE(done) << done.error().to_string();
    done = db_.execute(
        "INSERT INTO windows_mail_lesson_sources (lesson_id, owner_digest, instruction_digest, authoring, event_id, "
        "metadata_digest) VALUES (107, ?1, ?1, 'reviewed_instruction', 1, ?1)",
        kDigest);
    ASSERT_TRUE(done) << done.error().to_string();
  }
};

TEST_F(MailLearningViews, FeedbackViewListsPrefixedAndRegisteredEventsOnce) {
  EXPECT_EQ(ids(db_, "SELECT feedback_event_id FROM windows_mail_learning_feedback"), (std::set<int64_t>{1, 2, 5}));
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM windows_mail_learning_feedback"), 3);
}

TEST_F(MailLearningViews, LessonViewListsPrefixedRegisteredAndCitingLessonsOnce) {
  EXPECT_EQ(ids(db_, "SELECT lesson_id FROM windows_mail_learning_lessons"),
            (std::set<int64_t>{101, 102, 103, 104, 107}));
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM windows_mail_learning_lessons"), 5);
}

TEST_F(MailLearningViews, ViewsFollowTheCustodyTables) {
  // Deleting the correction drops its custody row, so its feedback event and the
  // lesson distilled only from it are ordinary learning again.
  ASSERT_TRUE(db_.execute("DELETE FROM mail_triage_feedback WHERE id = 10"));
  EXPECT_EQ(ids(db_, "SELECT feedback_event_id FROM windows_mail_learning_feedback"), (std::set<int64_t>{1, 2}));
  EXPECT_EQ(ids(db_, "SELECT lesson_id FROM windows_mail_learning_lessons"), (std::set<int64_t>{101, 102, 103, 107}));
}

TEST_F(MailLearningViews, CustodyRowsOutliveTouchesButNotAContentChange) {
  ASSERT_TRUE(
      db_.execute("UPDATE event_log SET last_seen_at = last_seen_at + 10, dwell_ms = dwell_ms + 5 WHERE id = 1"));
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM windows_mail_feedback_sources"), 2);
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM windows_mail_lesson_sources"), 2);

  ASSERT_TRUE(db_.execute("UPDATE event_log SET content = 'rewritten' WHERE id = 1"));
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM windows_mail_feedback_sources"), 0);
  // Only the reviewed instruction is bound to the event; the one distilled from corrections stays.
  EXPECT_EQ(ids(db_, "SELECT lesson_id FROM windows_mail_lesson_sources"), (std::set<int64_t>{102}));
}

TEST_F(MailStoreSchema, DeletingAnEventRemovesItsMessagesButKeepsTheThreadTriage) {
  add_event(db_, 7);
  add_event(db_, 8);
  run_batch(db_, R"sql(
    INSERT INTO mail_messages (message_id, thread_key, event_id, from_addr, from_domain, internal_date_ms) VALUES
      ('m1', 'gmail:t', 7, 'a@example.com', 'example.com', 1),
      ('m2', 'gmail:t', 8, 'b@example.com', 'example.com', 2);
    INSERT INTO mail_triage (thread_key, latest_event_id, label_key, bucket, attention, confidence, stage,
                             classified_at_ms, updated_at_ms)
      VALUES ('gmail:t', 7, 'people', 'important', 'needs_reply', 0.9, 'local', 1, 1);
  )sql");
  auto bound = db_.execute(
      "INSERT INTO mail_source_bindings (thread_key, event_id, owner_digest, source_fingerprint) "
      "VALUES ('gmail:t', 7, ?1, ?1)",
      kDigest);
  ASSERT_TRUE(bound) << bound.error().to_string();

  ASSERT_TRUE(db_.execute("DELETE FROM event_log WHERE id = 7"));

  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM mail_messages WHERE message_id = 'm1'"), 0);
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM mail_messages WHERE message_id = 'm2'"), 1);
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM mail_triage WHERE thread_key = 'gmail:t' AND latest_event_id = 7"), 1);
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM mail_source_bindings"), 0);

  // The binding also goes with its triage row.
  bound = db_.execute(
      "INSERT INTO mail_source_bindings (thread_key, event_id, owner_digest, source_fingerprint) "
      "VALUES ('gmail:t', 8, ?1, ?1)",
      kDigest);
  ASSERT_TRUE(bound) << bound.error().to_string();
  ASSERT_TRUE(db_.execute("DELETE FROM mail_triage WHERE thread_key = 'gmail:t'"));
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM mail_source_bindings"), 0);
}

TEST_F(MailStoreSchema, TriageRowsAreRefusedOutsideTheirDomains) {
  const std::string insert =
      "INSERT INTO mail_triage (thread_key, latest_event_id, label_key, bucket, attention, confidence, stage, "
      "bucket_lock, archive_status, classified_at_ms, updated_at_ms) VALUES ('gmail:x', 1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, "
      "1, 1)";
  struct Case {
    const char* what;
    std::string label, bucket, attention;
    double confidence;
    std::string stage;
    std::optional<std::string> lock;
    std::string archive;
  };
  const std::vector<Case> cases = {
      {"unknown label", "custom:nope", "other", "none", 0.5, "local", std::nullopt, "none"},
      {"bucket in other case", "news", "Important", "none", 0.5, "local", std::nullopt, "none"},
      {"unknown attention", "news", "other", "later", 0.5, "local", std::nullopt, "none"},
      {"confidence above one", "news", "other", "none", 1.01, "local", std::nullopt, "none"},
      {"negative confidence", "news", "other", "none", -0.1, "local", std::nullopt, "none"},
      {"unknown stage", "news", "other", "none", 0.5, "", std::nullopt, "none"},
      {"unknown lock", "news", "important", "none", 0.5, "user", std::string("vip"), "none"},
      {"unknown archive status", "news", "other", "none", 0.5, "batch", std::nullopt, "archived"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(refused(db_, insert, c.label, c.bucket, c.attention, c.confidence, c.stage, c.lock, c.archive))
        << c.what;
  }
  auto accepted = db_.execute(insert, std::string("news"), std::string("important"), std::string("fyi"), 1.0,
                             std::string("user"), std::optional<std::string>("user"), std::string("unarchive_pending"));
  EXPECT_TRUE(accepted) << accepted.error().to_string();
}

TEST_F(MailStoreSchema, SenderRulesAreUniquePerMatchAndTakeTheirCustodyRowsAlong) {
  ASSERT_TRUE(
      db_.execute("INSERT INTO mail_sender_rules (id, match_kind, match_value, label_key, source, created_at_ms) "
                 "VALUES (1, 'domain', 'example.com', 'news', 'user', 1)"));
  EXPECT_TRUE(refused(db_,
                      "INSERT INTO mail_sender_rules (match_kind, match_value, label_key, source, created_at_ms) "
                      "VALUES ('domain', 'example.com', 'team', 'feedback_x2', 2)"));
  EXPECT_TRUE(
      db_.execute("INSERT INTO mail_sender_rules (match_kind, match_value, label_key, source, created_at_ms) "
                 "VALUES ('addr', 'example.com', 'team', 'feedback_x2', 2)"));
  EXPECT_TRUE(refused(db_,
                      "INSERT INTO mail_sender_rules (match_kind, match_value, label_key, source, created_at_ms) "
                      "VALUES ('addr', 'x@example.com', 'no-such-label', 'user', 2)"));

  add_event(db_, 1);
  run_batch(db_, R"sql(
    INSERT INTO feedback_events (id, ts_ms, kind, scope) VALUES (1, 1, 'state_resolve', 'global');
    INSERT INTO mail_triage_feedback (id, ts_ms, thread_key, from_label_key, to_label_key, from_bucket, to_bucket, origin)
      VALUES (10, 1, 'gmail:a', 'people', 'news', 'important', 'other', 'api');
  )sql");
  ASSERT_TRUE(db_.execute(
      "INSERT INTO windows_mail_feedback_sources (feedback_id, feedback_event_id, event_id, thread_key, owner_digest, "
      "source_fingerprint, metadata_digest, feedback_digest, sender_domain, counterpart_digest) "
      "VALUES (10, 1, 1, 'gmail:a', ?1, ?1, ?1, ?1, 'example.com', ?1)",
      kDigest));
  ASSERT_TRUE(db_.execute(
      "INSERT INTO windows_mail_sender_rule_sources (rule_id, owner_digest, rule_digest) VALUES (1, ?1, ?1)", kDigest));
  ASSERT_TRUE(db_.execute("INSERT INTO windows_mail_sender_rule_feedback (rule_id, feedback_id) VALUES (1, 10)"));

  ASSERT_TRUE(db_.execute("DELETE FROM mail_sender_rules WHERE id = 1"));
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM windows_mail_sender_rule_sources"), 0);
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM windows_mail_sender_rule_feedback"), 0);
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM windows_mail_feedback_sources"), 1);
}

TEST_F(MailStoreSchema, BatchSourcesFollowTheirLedgerItemWhenItsBatchIdIsBound) {
  add_event(db_, 1);
  ASSERT_TRUE(
      db_.execute("INSERT INTO mail_triage_batch_items (batch_id, custom_id, thread_key, submitted_at_ms) "
                 "VALUES ('provisional-1', 'item-1', 'gmail:a', 1)"));
  auto inserted = db_.execute(
      "INSERT INTO windows_mail_batch_sources (batch_id, custom_id, thread_key, event_id, model_authority, "
      "source_fingerprint, context_digest, input_digest) VALUES ('provisional-1', 'item-1', 'gmail:a', 1, ?1, ?1, ?1, "
      "?1)",
      kDigest);
  ASSERT_TRUE(inserted) << inserted.error().to_string();
  EXPECT_TRUE(refused(db_, "UPDATE windows_mail_batch_sources SET learning_authority = 'short'"));
  EXPECT_TRUE(refused(
      db_,
      "INSERT INTO windows_mail_batch_sources (batch_id, custom_id, thread_key, event_id, model_authority, "
      "source_fingerprint, context_digest, input_digest) VALUES ('other', 'item-9', 'gmail:a', 1, ?1, ?1, ?1, ?1)",
      kDigest));

  ASSERT_TRUE(db_.execute("UPDATE mail_triage_batch_items SET batch_id = 'batch_abc' WHERE batch_id = 'provisional-1'"));
  EXPECT_EQ(scalar_int(
                db_,
                "SELECT count(*) FROM windows_mail_batch_sources WHERE batch_id = 'batch_abc' AND custom_id = 'item-1' "
                "AND last_poll_attempt_ms = 0 AND learning_authority IS NULL"),
            1);

  ASSERT_TRUE(db_.execute("DELETE FROM mail_triage_batch_items"));
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM windows_mail_batch_sources"), 0);
}

TEST_F(MailStoreSchema, LessonSourcesNeedAnEventAndDigestExactlyForReviewedInstructions) {
  add_event(db_, 1);
  run_batch(db_,
            "INSERT INTO lessons (id, kind, scope, instruction, confidence, created_at, updated_at, last_evidence_at) "
            "VALUES (1, 'preference', 'global', 'x', 0.5, 1, 1, 1)");
  const std::string insert =
      "INSERT INTO windows_mail_lesson_sources (lesson_id, owner_digest, instruction_digest, authoring, event_id, "
      "metadata_digest) VALUES (1, ?1, ?1, ?2, ?3, ?4)";
  struct Case {
    std::string authoring;
    std::optional<int64_t> event;
    std::optional<std::string> metadata;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"corrections", std::nullopt, std::nullopt, true},
      {"corrections", 1, std::nullopt, false},
      {"corrections", std::nullopt, kDigest, false},
      {"reviewed_instruction", 1, kDigest, true},
      {"reviewed_instruction", std::nullopt, kDigest, false},
      {"reviewed_instruction", 1, std::nullopt, false},
      {"reviewed_instruction", 1, std::string(63, 'a'), false},
      {"manual", std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    auto done = db_.execute(insert, kDigest, c.authoring, c.event, c.metadata);
    EXPECT_EQ(done.has_value(), c.accepted)
        << c.authoring << " event=" << c.event.has_value() << " metadata=" << c.metadata.value_or("null");
    if (done) {
      ASSERT_TRUE(db_.execute("DELETE FROM windows_mail_lesson_sources"));
    }
  }
}

TEST_F(MailStoreSchema, WriteBindingsHoldABoundedJsonArrayOfMessageIds) {
  add_event(db_, 1);
  ASSERT_TRUE(
      db_.execute("INSERT INTO mail_write_log (id, ts_ms, thread_key, action_kind, approval, status) "
                 "VALUES (1, 1, 'gmail:a', 'archive_thread', 'l2', 'ok')"));
  const std::string insert =
      "INSERT INTO mail_write_bindings (log_id, event_id, owner_digest, message_ids) VALUES (1, 1, ?1, ?2)";
  // ["xxx…"] of exactly n bytes.
  auto array_of_bytes = [](size_t n) { return "[\"" + std::string(n - 4, 'x') + "\"]"; };
  struct Case {
    const char* what;
    std::string ids;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"empty array", "[]", true},
      {"array of ids", R"(["m1","m2"])", true},
      {"at the byte limit", array_of_bytes(270001), true},
      {"one byte over", array_of_bytes(270002), false},
      {"object", R"({"m":1})", false},
      {"not json", "m1,m2", false},
  };
  for (const auto& c : cases) {
    auto done = db_.execute(insert, kDigest, c.ids);
    EXPECT_EQ(done.has_value(), c.accepted) << c.what;
    if (done) {
      ASSERT_TRUE(db_.execute("DELETE FROM mail_write_bindings"));
    }
  }

  ASSERT_TRUE(db_.execute(insert, kDigest, std::string("[]")));
  ASSERT_TRUE(db_.execute("DELETE FROM mail_write_log WHERE id = 1"));
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM mail_write_bindings"), 0);
}

TEST_F(MailStoreSchema, AgentSessionsGoWithTheirHandoffEventWhileAttemptsStay) {
  add_event(db_, 1);
  add_event(db_, 2);
  run_batch(db_, R"sql(
    INSERT INTO agent_sessions (tool, session_id, handoff_event_id, handoff_digest, updated_ms)
      VALUES ('claude', 's1', 1, 'd1', 1), ('codex', 's1', 2, 'd2', 1);
    INSERT INTO agent_session_summary_attempts (at_ms) VALUES (1), (1), (2);
  )sql");
  EXPECT_EQ(scalar_int(db_,
                       "SELECT count(*) FROM agent_sessions WHERE user_turns = 0 AND assistant_turns = 0 "
                       "AND files_json = '[]' AND summary_state IS NULL"),
            2);
  EXPECT_TRUE(refused(db_,
                      "INSERT INTO agent_sessions (tool, session_id, handoff_event_id, handoff_digest, updated_ms) "
                      "VALUES ('claude', 's1', 2, 'd3', 2)"));
  EXPECT_TRUE(refused(db_, "UPDATE agent_sessions SET summary_state = 'failed'"));
  EXPECT_TRUE(refused(db_,
                      "INSERT INTO agent_sessions (tool, session_id, handoff_event_id, handoff_digest, updated_ms) "
                      "VALUES ('cursor', 's9', 999, 'd9', 2)"));

  ASSERT_TRUE(db_.execute("DELETE FROM event_log WHERE id = 1"));
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM agent_sessions"), 1);
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM agent_sessions WHERE tool = 'codex'"), 1);
  // The daily cap counts calls, so a session's removal leaves its attempts counted.
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM agent_session_summary_attempts"), 3);
}

TEST_F(MailStoreSchema, MemoryImportItemsGoWithTheirImport) {
  run_batch(db_, R"sql(
    INSERT INTO memory_imports (id, origin, provenance, format, via, package_bytes, package_xxh64, item_count, created_at)
      VALUES (1, 'chatgpt', 'imported:chatgpt', 'ombrix-memory-import/v1', 'ui', 10, '0123456789abcdef', 2, 1),
             (2, 'computer_history', 'imported:computer_history', 'ombrix-memory-import/v1', 'api', 10, '0123456789abcdef', 1, 1);
    INSERT INTO memory_import_items (import_id, package_item, section, name, status, confidence, requested_confidence,
                                     match_key, linked_table, linked_id, created_at) VALUES
      (1, 'p1', 'preference', 'tea', 'active', 0.6, 'high', 'tea', NULL, NULL, 1),
      (1, 'e1', 'entity', 'Ada', 'active', 0.3, 'low', 'ada', 'people', 5, 1),
      (2, 'g1', 'goal', 'ship', 'open', 0.5, 'medium', 'ship', NULL, NULL, 1);
  )sql");
  ASSERT_TRUE(db_.execute("DELETE FROM memory_imports WHERE id = 1"));
  EXPECT_EQ(ids(db_, "SELECT import_id FROM memory_import_items"), (std::set<int64_t>{2}));
  EXPECT_TRUE(
      refused(db_,
              "INSERT INTO memory_import_items (import_id, package_item, section, name, status, confidence, "
              "requested_confidence, match_key, created_at) VALUES (1, 'x', 'goal', 'x', 'open', 0.5, 'low', 'x', 1)"));
}

TEST_F(MailStoreSchema, MemoryImportRowsAreRefusedOutsideTheirRules) {
  run_batch(
      db_,
      "INSERT INTO memory_imports (id, origin, provenance, format, via, package_bytes, package_xxh64, item_count, "
      "created_at) "
      "VALUES (1, 'claude', 'imported:claude', 'ombrix-memory-import/v1', 'ui', 1, 'x', 1, 1)");
  const std::string import_insert =
      "INSERT INTO memory_imports (origin, provenance, format, via, package_bytes, package_xxh64, item_count, "
      "created_at) "
      "VALUES (?1, ?2, ?3, ?4, 1, 'x', 1, 1)";
  struct ImportCase {
    const char* what;
    std::string origin, provenance, format, via;
  };
  const std::vector<ImportCase> imports = {
      {"provenance of another origin", "claude", "imported:chatgpt", "ombrix-memory-import/v1", "ui"},
      {"unknown origin", "gemini", "imported:gemini", "ombrix-memory-import/v1", "ui"},
      {"other format", "claude", "imported:claude", "ombrix-memory-import/v2", "ui"},
      {"unknown via", "claude", "imported:claude", "ombrix-memory-import/v1", "mcp"},
  };
  for (const auto& c : imports)
    EXPECT_TRUE(refused(db_, import_insert, c.origin, c.provenance, c.format, c.via)) << c.what;

  const std::string item_insert =
      "INSERT INTO memory_import_items (import_id, package_item, section, name, status, confidence, "
      "requested_confidence, "
      "match_key, linked_table, linked_id, created_at) VALUES (1, 'i', ?1, 'n', ?2, ?3, ?4, 'k', ?5, ?6, 1)";
  struct ItemCase {
    const char* what;
    std::string section, status;
    double confidence;
    std::string requested;
    std::optional<std::string> linked_table;
    std::optional<int64_t> linked_id;
    bool accepted;
  };
  const std::vector<ItemCase> items = {
      {"link to a person", "entity", "active", 0.6, "high", "people", 3, true},
      {"link without id", "entity", "active", 0.5, "medium", "people", std::nullopt, false},
      {"id without link", "entity", "active", 0.5, "medium", std::nullopt, 3, false},
      {"link to another table", "entity", "active", 0.5, "medium", "commitments", 3, false},
      {"confidence above the import cap", "goal", "open", 0.61, "high", std::nullopt, std::nullopt, false},
      {"negative confidence", "goal", "open", -0.1, "low", std::nullopt, std::nullopt, false},
      {"unknown section", "fact", "active", 0.5, "low", std::nullopt, std::nullopt, false},
      {"unknown status", "goal", "stale", 0.5, "low", std::nullopt, std::nullopt, false},
      {"unknown claimed level", "goal", "open", 0.5, "certain", std::nullopt, std::nullopt, false},
  };
  for (const auto& c : items) {
    auto done = db_.execute(item_insert, c.section, c.status, c.confidence, c.requested, c.linked_table, c.linked_id);
    EXPECT_EQ(done.has_value(), c.accepted) << c.what;
  }
}

}  // namespace
}  // namespace ombrix_memory
