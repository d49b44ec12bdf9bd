#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "ombrix_base/sync_point.h"
#include "ombrix_base/testing/manual_clock.h"
#include "ombrix_base/try.h"
#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/db/backup.h"
#include "ombrix_core/daemon/db/hot/keeper.h"
#include "ombrix_core/daemon/db/wipe.h"
#include "ombrix_core/daemon/fusion_rows_cache.h"
#include "ombrix_memory/backup/test_filesystem.h"
#include "ombrix_memory/connection_setup.h"
#include "ombrix_memory/event_log/write.h"
#include "ombrix_memory/testing/decrypted_pages.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/sql.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_core::daemon::db::wipe {
namespace {

using ombrix_memory::sqlite::Connection;
using ombrix_memory::sqlite::SqliteError;
using ombrix_memory::testing::column_texts;
using ombrix_memory::testing::run;
using ombrix_memory::testing::run_batch;
using ombrix_memory::testing::scalar_int;
using ombrix_memory::testing::scalar_text;
using Texts = std::vector<std::string>;

constexpr int64_t kNow = 1'800'000'000'000;
// In every text and blob written below, so that any copy of it left on the disk shows.
constexpr std::string_view kMarker = "qxjzmarker";

// What the full wipe keeps by design: the user's dictionary and settings, the
// switches and revisions it resets rather than empties, the bookkeeping of the
// search indexes, and the schema's own record.
const std::set<std::string> kKept = {
    "chat_state",
    "dictionary_autoadd_artifacts",
    "dictionary_autoadd_secret",
    "dictionary_autoadd_settings",
    "event_grams_backfill",
    "lesson_distill_meta",
    "mail_labels",
    "mail_triage_settings",
    "schema_migration_history",
    "search_document_backfill_state",
    "voice_term_aliases",
    "voice_terms",
    "writing_voice_settings",
};
// Change tokens that the wipe's own deletions write again as they empty the
// tables the tokens watch: a fresh random value per kind of change, nothing
// captured.
const std::set<std::string> kRewritten = {"memory_markers"};

Texts tables_of_type(Connection& db, std::string_view type) {
  return column_texts(db,
                      "SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = '" + std::string(type) +
                          "' AND name NOT LIKE 'sqlite_%' ORDER BY name");
}

// A value for a column from its declared type alone, so a column that names
// another table's key (by the same or the named column) gets that key's value.
std::string value_for(std::string_view column, std::string type) {
  for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (type.find("INT") != std::string::npos) return "1";
  if (type.find("REAL") != std::string::npos || type.find("FLOA") != std::string::npos) return "0.5";
  if (type.find("BLOB") != std::string::npos) return "CAST('" + std::string(kMarker) + "' AS BLOB)";
  return "'" + std::string(kMarker) + " " + std::string(column) + "'";
}

// Columns whose value another table's trigger checks or copies into a
// checked column: the value they need, in place of the marker.
const std::map<std::string, std::string> kNeeded = {
    {"clarify_questions.run_kind", "'skill_run'"},
    {"dream_result_collections.applying", "0"},
    {"dream_result_collections.complete", "0"},
    {"dream_result_collections.consumed", "0"},
    {"dream_result_collections.invalidated", "0"},
    {"search_documents.source_table", "'people'"},
    {"state_provenance.state_table", "'people'"},
};

// One row in every ordinary table the wipe should empty that is still empty,
// every text and blob carrying the marker. Checks and keys are off while it
// writes, so a row needs to satisfy nothing but the column types; keys that
// name another table match its row, so cascades reach them. Answers the
// tables whose own triggers refused the row.
Texts fill_every_table(Connection& db) {
  run(db, "PRAGMA foreign_keys = OFF");
  run(db, "PRAGMA ignore_check_constraints = ON");
  const Texts virtual_tables = tables_of_type(db, "virtual");
  const auto belongs_to_virtual = [&](const std::string& table) {
    for (const std::string& owner : virtual_tables) {
      if (table.starts_with(owner + "_")) return true;
    }
    return false;
  };
  Texts tables = tables_of_type(db, "table");
  std::erase_if(tables, [&](const std::string& table) {
    return kKept.contains(table) || belongs_to_virtual(table) ||
           scalar_int(db, "SELECT count(*) FROM \"" + table + "\"") > 0;
  });
  Texts refused;
  // A row a trigger refuses until the row it checks exists is tried again after the others.
  for (int pass = 0; pass < 2; ++pass) {
    refused.clear();
  for (const std::string& table : tables) {
    if (scalar_int(db, "SELECT count(*) FROM \"" + table + "\"") > 0) continue;
    std::map<std::string, std::string> named;  // a foreign key column -> the column it names
    auto keys = db.query_rows(
        "SELECT \"from\", coalesce(\"to\", '') FROM pragma_foreign_key_list(?1)",
        [](const ombrix_memory::sqlite::Statement& row) -> std::expected<std::pair<std::string, std::string>, SqliteError> {
          return std::pair{OMBRIX_TRY(row.column_text(0)), OMBRIX_TRY(row.column_text(1))};
        },
        table);
    for (const auto& [from, to] : keys.value_or(decltype(keys)::value_type{})) named[from] = to.empty() ? from : to;
    auto columns = db.query_rows(
        "SELECT name, type FROM pragma_table_xinfo(?1) WHERE hidden = 0 ORDER BY cid",
        [](const ombrix_memory::sqlite::Statement& row) -> std::expected<std::pair<std::string, std::string>, SqliteError> {
          return std::pair{OMBRIX_TRY(row.column_text(0)), OMBRIX_TRY(row.column_text(1))};
        },
        table);
    std::string names, values;
    for (const auto& [name, type] : columns.value_or(decltype(columns)::value_type{})) {
      names += (names.empty() ? "\"" : ", \"") + name + "\"";
      const auto needed = kNeeded.find(table + "." + name);
      values += (values.empty() ? "" : ", ") +
                (needed != kNeeded.end() ? needed->second : value_for(named.contains(name) ? named[name] : name, type));
    }
    if (!db.execute("INSERT INTO \"" + table + "\" (" + names + ") VALUES (" + values + ")")) refused.push_back(table);
  }
  }
  run(db, "PRAGMA ignore_check_constraints = OFF");
  run(db, "PRAGMA foreign_keys = ON");
  return refused;
}

class DeleteAllOnTheHandle : public ::testing::Test {
 protected:
  DeleteAllOnTheHandle() { ombrix_memory::testing::migrate_rest(setup_); }

  // An event through the capture log's own write path (full-text, gram and
  // thread rows as in use), taken into the hot layer as every writer does.
  int64_t event(std::string_view content) {
    auto id = db_.with_conn("test.insert", [&](Connection& c) -> std::expected<int64_t, SqliteError> {
      ombrix_memory::event_log::NewEvent row;
      row.ts = kNow - 1000 + ++events_;
      row.source = "capture";
      row.kind = "window";
      row.app_bundle_id = "com.example.editor";
      row.content = content;
      const std::string hash = std::string(15, '0') + std::to_string(events_);
      row.content_hash = hash;
      const int64_t id = OMBRIX_TRY(ombrix_memory::event_log::insert_with_thread(c, row, "chat:general"));
      hot::keeper(db_).reconcile_in(c, id);
      return id;
    });
    EXPECT_TRUE(id);
    return id.value_or(-1);
  }

  std::filesystem::path path() const { return dir_.path() / "memory.db"; }

  ombrix_memory::testing::TempDir dir_;
  Connection setup_ = ombrix_memory::testing::open_encrypted(path());
  Db db_ = Db::create(ombrix_memory::testing::open_encrypted(path()), [] { return kNow; });
  int events_ = 0;
};

// A memory written across every table: afterwards every table but the kept
// ones is empty, and the marker is on no page of the file or its log.
TEST_F(DeleteAllOnTheHandle, LeavesNothingOfTheMemoryOnAnyPage) {
  for (int i = 0; i < 40; ++i) event(std::string(kMarker) + " paragraph " + std::to_string(i) + " 東京会議");
  run(setup_, "INSERT INTO event_vec (rowid, embedding) VALUES (1, zeroblob(1536))");
  EXPECT_EQ(fill_every_table(setup_), Texts{}) << "tables no row could be written to";
  run(setup_, "INSERT INTO search_document_vec (rowid, embedding) VALUES (1, zeroblob(1536))");
  const std::string settings_before =
      scalar_text(setup_, "SELECT generation || '|' || enabled FROM dictionary_autoadd_settings");
  const std::string secret_before = scalar_text(setup_, "SELECT hex(key) FROM dictionary_autoadd_secret");
  const int64_t voice_revision = scalar_int(setup_, "SELECT revision FROM writing_voice_settings");
  // All in the file itself, so what the wipe must clear is on its pages.
  ASSERT_EQ(scalar_int(setup_, "PRAGMA wal_checkpoint(TRUNCATE)"), 0);
  ASSERT_NE(ombrix_memory::testing::decrypted_pages(path(), ombrix_memory::testing::test_key()).find(kMarker),
            std::string::npos)
      << "the pages are read as they are encrypted";
  ASSERT_GT(hot::keeper(db_).status().events, 0u);
  const uint64_t generation = erase_state(db_).erase_generation.load();
  const uint64_t dictation_epoch = erase_state(db_).dictation_erase_generation.load();

  const auto report = delete_all(db_);

  ASSERT_TRUE(report);
  EXPECT_EQ(report->events, 40u);
  EXPECT_EQ(report->threads, 1u);
  EXPECT_EQ(report->chat_messages, 1u);
  EXPECT_EQ(report->period_summary_shard_runs, 1u);
  for (const std::string& table : tables_of_type(setup_, "table")) {
    if (kKept.contains(table) || kRewritten.contains(table)) continue;
    EXPECT_EQ(scalar_int(setup_, "SELECT count(*) FROM \"" + table + "\""), 0) << table;
  }
  for (const std::string& table : tables_of_type(setup_, "virtual")) {
    EXPECT_EQ(scalar_int(setup_, "SELECT count(*) FROM \"" + table + "\""), 0) << table;
  }
  EXPECT_EQ(ombrix_memory::testing::decrypted_pages(path(), ombrix_memory::testing::test_key()).find(kMarker),
            std::string::npos);
  EXPECT_EQ(std::filesystem::file_size(path().string() + "-wal"), 0u);

  // The switches are off, the revisions moved on and the key is new.
  EXPECT_NE(scalar_text(setup_, "SELECT generation || '|' || enabled FROM dictionary_autoadd_settings"),
            settings_before);
  EXPECT_EQ(scalar_int(setup_, "SELECT enabled FROM dictionary_autoadd_settings"), 0);
  EXPECT_NE(scalar_text(setup_, "SELECT hex(key) FROM dictionary_autoadd_secret"), secret_before);
  EXPECT_EQ(scalar_int(setup_, "SELECT revision FROM writing_voice_settings"), voice_revision + 1);
  EXPECT_EQ(scalar_int(setup_, "SELECT last_processed_feedback_id FROM lesson_distill_meta"), 0);
  // What mirrors the memory is back in line.
  EXPECT_EQ(hot::keeper(db_).status().events, 0u);
  EXPECT_EQ(erase_state(db_).erase_generation.load(), generation + 1);
  EXPECT_EQ(erase_state(db_).dictation_erase_generation.load(), dictation_epoch + 1);
  EXPECT_FALSE(erase_state(db_).frame_cap_reached.load());
  EXPECT_EQ(db_.health().faults_total(), 0u);
}

// An empty memory: nothing to count, but the key still turns over, both
// generations move and the hot layer is emptied.
TEST_F(DeleteAllOnTheHandle, OnAnEmptyMemoryStillTurnsTheKeyAndMovesTheGenerations) {
  const std::string secret_before = scalar_text(setup_, "SELECT hex(key) FROM dictionary_autoadd_secret");
  const uint64_t generation = erase_state(db_).erase_generation.load();
  const uint64_t dictation_epoch = erase_state(db_).dictation_erase_generation.load();

  const auto report = delete_all(db_);

  ASSERT_TRUE(report);
  EXPECT_EQ(*report, ombrix_memory::maintenance::DeleteReport{});
  EXPECT_NE(scalar_text(setup_, "SELECT hex(key) FROM dictionary_autoadd_secret"), secret_before);
  EXPECT_EQ(erase_state(db_).erase_generation.load(), generation + 1);
  EXPECT_EQ(erase_state(db_).dictation_erase_generation.load(), dictation_epoch + 1);
  EXPECT_EQ(hot::keeper(db_).status().events, 0u);
}

TEST_F(DeleteAllOnTheHandle, AFailedWipeIsNotedAndChangesNothing) {
  const int64_t kept = event("kept words");
  run(setup_,
      "CREATE TRIGGER refuse_trace_delete BEFORE DELETE ON traceability_log "
      "BEGIN SELECT RAISE(ABORT, 'kept'); END");
  run(setup_,
      "INSERT INTO traceability_log (ts, route, purpose, destination, chunk_bytes, chunk_xxh64) "
      "VALUES (1, 'web', 'read', 'example.org', 1, '0000000000000000')");
  const std::string secret_before = scalar_text(setup_, "SELECT hex(key) FROM dictionary_autoadd_secret");
  const uint64_t generation = erase_state(db_).erase_generation.load();
  const uint64_t dictation_epoch = erase_state(db_).dictation_erase_generation.load();

  EXPECT_FALSE(delete_all(db_));

  EXPECT_EQ(db_.health().faults_total(), 1u);
  EXPECT_EQ(scalar_int(setup_, "SELECT count(*) FROM event_log WHERE id = ?1", kept), 1);
  EXPECT_EQ(scalar_text(setup_, "SELECT hex(key) FROM dictionary_autoadd_secret"), secret_before);
  EXPECT_EQ(hot::keeper(db_).status().events, 1u);
  EXPECT_EQ(erase_state(db_).erase_generation.load(), generation);
  EXPECT_EQ(erase_state(db_).dictation_erase_generation.load(), dictation_epoch);
}

// Failures after the commit are the wipe's success all the same: they reach
// the fault record, and the hot layer that could not be emptied is rebuilt.
TEST_F(DeleteAllOnTheHandle, WhatFailsAfterTheCommitIsNotedAndTheWipeStillSucceeds) {
  if (!ombrix_base::sync_point::kCompiledIn) GTEST_SKIP() << "this build has no sync points";
  event("gone words");
  // A thread that failed while it held the hot layer poisoned its lock.
  EXPECT_THROW(
      {
        auto layer = hot::keeper(db_).layer().lock();
        throw std::runtime_error("failed while holding the layer");
      },
      std::runtime_error);
  ombrix_base::sync_point::Scope scope;
  // Someone leaves a transaction open between the wipe and its compaction.
  scope.on("wipe.delete_all:before_vacuum", [&] {
    ASSERT_TRUE(db_.with_conn("test.open", [](Connection& c) { return c.execute_batch("BEGIN"); }));
  });

  ::testing::internal::CaptureStderr();
  const auto report = delete_all(db_);
  const std::string log = ::testing::internal::GetCapturedStderr();

  ASSERT_TRUE(report);
  EXPECT_EQ(report->events, 1u);
  EXPECT_EQ(scalar_int(setup_, "SELECT count(*) FROM event_log"), 0);
  EXPECT_NE(log.find("[memory] hot.clear failed: lock_poisoned\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[memory] maintenance.vacuum_after_wipe failed: busy\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[memory] vacuum after delete_all skipped — file keeps its size until the next pass\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(db_.health().faults_total(), 2u);
  EXPECT_NE(hot::keeper(db_).status().state, hot::HotState::Ready);
  ASSERT_TRUE(db_.with_conn("test.close", [](Connection& c) { return c.execute_batch("ROLLBACK"); }));
}

TEST_F(DeleteAllOnTheHandle, ClearingTheStateKeepsPeopleProjectsAndWhatWasCaptured) {
  const int64_t seen = event("met Ana about the plan");
  run_batch(setup_,
            "INSERT INTO people (id, display_name, confidence, base_confidence, created_at, updated_at, "
            "last_evidence_at) VALUES (1, 'Ana', 0.7, 0.7, 100, 100, 100);"
            "INSERT INTO commitments (id, direction, description, status, confidence, base_confidence, created_at, "
            "updated_at, last_evidence_at) VALUES (1, 'mine', 'send the plan', 'open', 0.7, 0.7, 100, 100, 100);"
            "INSERT INTO open_loops (id, kind, description, opened_at, status, confidence, base_confidence, "
            "created_at, updated_at, last_evidence_at) "
            "VALUES (1, 'reply_needed', 'which plan', 100, 'open', 0.7, 0.7, 100, 100, 100)");
  run(setup_, "INSERT INTO state_provenance (state_table, state_id, event_id) VALUES ('commitments', 1, ?1)", seen);
  run(setup_, "INSERT INTO state_provenance (state_table, state_id, event_id) VALUES ('people', 1, ?1)", seen);
  const uint64_t context_generation = db_.fusion_rows_cache().generation();

  EXPECT_TRUE(clear_state(db_));

  EXPECT_EQ(scalar_int(setup_, "SELECT count(*) FROM commitments"), 0);
  EXPECT_EQ(scalar_int(setup_, "SELECT count(*) FROM open_loops"), 0);
  EXPECT_EQ(column_texts(setup_, "SELECT state_table FROM state_provenance"), Texts{"people"});
  EXPECT_EQ(scalar_int(setup_, "SELECT count(*) FROM people"), 1);
  EXPECT_EQ(scalar_int(setup_, "SELECT count(*) FROM event_log"), 1);
  EXPECT_GT(db_.fusion_rows_cache().generation(), context_generation);

  // Inside a transaction left open the clear cannot begin its own: false,
  // noted, and the context rows still marked stale.
  ASSERT_TRUE(db_.with_conn("test.open", [](Connection& c) { return c.execute_batch("BEGIN"); }));
  const uint64_t before_failure = db_.fusion_rows_cache().generation();
  EXPECT_FALSE(clear_state(db_));
  EXPECT_EQ(db_.health().faults_total(), 1u);
  ASSERT_TRUE(db_.with_conn("test.close", [](Connection& c) { return c.execute_batch("ROLLBACK"); }));
  EXPECT_GT(db_.fusion_rows_cache().generation(), before_failure) << "seen once the connection is out of the transaction";
}

// The full wipe beside the backups of the same memory.
class DeleteAllWithBackups : public DeleteAllOnTheHandle {
 protected:
  DeleteAllWithBackups() {
    if (!fs_->ensure_private_directory(dir_.path() / "backups")) throw std::runtime_error("no backups folder");
    coordinator_.emplace(*fs_->canonicalize(dir_.path() / "backups"), ombrix_memory::backup::BackupSettings{}, fs_,
                         std::make_shared<ombrix_memory::backup::ThreadSleeper>(), clock_, 7 * 86'400'000);
  }

  std::expected<ombrix_memory::backup::PublishedSnapshot, backup::BackupFailureKind> back_up(std::string_view nonce) {
    return backup::create_verified_backup(db_, ombrix_memory::testing::test_key(), *coordinator_, kNow, nonce);
  }

  int64_t events_in(const std::filesystem::path& snapshot) {
    auto copy = ombrix_memory::open_encrypted_existing_read_only(snapshot, ombrix_memory::testing::test_key());
    if (!copy) return -1;
    return scalar_int(*copy, "SELECT count(*) FROM event_log");
  }

  std::shared_ptr<ombrix_memory::backup::testing::FaultyFilesystem> fs_ =
      std::make_shared<ombrix_memory::backup::testing::FaultyFilesystem>();
  std::shared_ptr<ombrix_base::testing::ManualClock> clock_ = std::make_shared<ombrix_base::testing::ManualClock>();
  std::optional<ombrix_memory::backup::BackupCoordinator> coordinator_;
};

TEST_F(DeleteAllWithBackups, TheMemoryIsWipedFirstAndStaysWipedWhateverTheBackupsDo) {
  event("first words");
  ASSERT_TRUE(back_up("one"));

  const auto wiped = delete_all_with_backups(db_, *coordinator_);

  ASSERT_TRUE(wiped);
  EXPECT_EQ(wiped->report.events, 1u);
  EXPECT_EQ(wiped->backups_removed, 1u);
  EXPECT_TRUE(std::filesystem::is_empty(coordinator_->dir()));

  // A folder that cannot be read: the wipe holds, and the caller hears what was left.
  event("second words");
  ASSERT_TRUE(back_up("three"));
  fs_->fail(ombrix_memory::backup::testing::FaultyFilesystem::Op::Entries, std::errc::permission_denied);
  const auto unreadable = delete_all_with_backups(db_, *coordinator_);
  ASSERT_FALSE(unreadable);
  const auto* left = std::get_if<DeleteAllError::Backups>(&unreadable.error().failure);
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->report.events, 1u);
  EXPECT_TRUE(left->wipe.folder_unreadable);
  EXPECT_EQ(scalar_int(setup_, "SELECT count(*) FROM event_log"), 0);
  fs_->heal();

  // A wipe that fails touches no backup.
  event("third words");
  run(setup_, "CREATE TRIGGER refuse_event_delete BEFORE DELETE ON event_log BEGIN SELECT RAISE(ABORT, 'kept'); END");
  const auto failed = delete_all_with_backups(db_, *coordinator_);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(std::holds_alternative<DeleteAllError::Database>(failed.error().failure));
  EXPECT_EQ(coordinator_->scan_published()->size(), 1u);
  run(setup_, "DROP TRIGGER refuse_event_delete");

  // No backups folder at all is nothing to remove.
  std::filesystem::remove_all(coordinator_->dir());
  const auto without_folder = delete_all_with_backups(db_, *coordinator_);
  ASSERT_TRUE(without_folder);
  EXPECT_EQ(without_folder->backups_removed, 0u);
}

// A backup that reaches the copy while a full wipe runs waits for the whole
// wipe, compaction included, and copies the wiped memory.
TEST_F(DeleteAllWithBackups, ABackupDuringAWipeWaitsAndCopiesTheWipedMemory) {
  if (!ombrix_base::sync_point::kCompiledIn) GTEST_SKIP() << "this build has no sync points";
  for (int i = 0; i < 5; ++i) event("words " + std::to_string(i));
  ombrix_base::sync_point::Scope scope;
  std::optional<std::jthread> backing_up;
  std::optional<std::expected<ombrix_memory::backup::PublishedSnapshot, backup::BackupFailureKind>> snapshot;
  // The tables are wiped, the file not yet compacted, and the wipe still holds the gate.
  scope.on("wipe.delete_all:before_vacuum", [&] {
    backing_up.emplace([&] { snapshot = back_up("during"); });
    // The backup is prepared and about to take the gate.
    scope.await("db.backup:before_wipe_gate");
  });

  const auto report = delete_all(db_);
  backing_up.reset();

  ASSERT_TRUE(report);
  EXPECT_EQ(report->events, 5u);
  ASSERT_TRUE(snapshot && *snapshot) << (snapshot ? "failed" : "never ran");
  EXPECT_EQ(events_in((*snapshot)->record.path), 0);
}

}  // namespace
}  // namespace ombrix_core::daemon::db::wipe
