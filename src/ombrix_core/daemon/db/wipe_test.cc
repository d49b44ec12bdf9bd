#include "ombrix_core/daemon/db/wipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ombrix_base/try.h"
#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/db/dictation_stats.h"
#include "ombrix_core/daemon/db/hot/keeper.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/sql.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_core::daemon::db::wipe {
namespace {

using ombrix_memory::sqlite::Connection;
using ombrix_memory::sqlite::SqliteError;
using ombrix_memory::testing::run;
using ombrix_memory::testing::scalar_int;

constexpr int64_t kCutoff = 1'800'000'000'000;
constexpr int64_t kNow = kCutoff + 60'000;

class DeleteSinceOnTheHandle : public ::testing::Test {
 protected:
  DeleteSinceOnTheHandle() { ombrix_memory::testing::migrate_rest(setup_); }

  // An event written through the handle, which keeps the hot layer in step as every writer does.
  int64_t event(int64_t ts, std::string_view source = "capture", std::optional<int64_t> session = std::nullopt) {
    auto id = db_.with_conn("test.insert", [&](Connection& c) -> std::expected<int64_t, SqliteError> {
      OMBRIX_TRY(
          c.execute("INSERT INTO event_log (ts, source, kind, content, content_hash, last_seen_at, session_id) "
                    "VALUES (?1, ?2, 'text', 'seen at ' || ?1, printf('%016d', ?1 % 100000), ?1, ?3)",
                    ts, source, session));
      const int64_t id = c.last_insert_rowid();
      hot::keeper(db_).reconcile_in(c, id);
      return id;
    });
    EXPECT_TRUE(id);
    return id.value_or(-1);
  }

  std::vector<int64_t> hot_ids() {
    std::vector<int64_t> ids;
    auto layer = hot::keeper(db_).layer().lock();
    for (size_t i = 0; i < layer.get().size(); ++i) ids.push_back(layer.get().entry(i)->id);
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  ombrix_memory::testing::TempDir dir_;
  Connection setup_ = ombrix_memory::testing::open_encrypted(dir_.path() / "memory.db");
  Db db_ = Db::create(ombrix_memory::testing::open_encrypted(dir_.path() / "memory.db"), [] { return kNow; });
};

TEST_F(DeleteSinceOnTheHandle, BringsTheHotLayerGenerationsAndFrameFlagInLineAfterTheCommit) {
  run(setup_,
      "INSERT INTO sessions (id, kind, started_at, confidence, provenance, created_at, updated_at) "
      "VALUES (7, 'meeting', ?1, 0.9, '{}', ?1, ?1)",
      kCutoff - 30'000);
  const int64_t kept = event(kCutoff - 20'000);
  const int64_t live_transcript = event(kCutoff - 30'000, "meeting", 7);
  event(kCutoff);
  event(kCutoff + 10'000);
  ASSERT_EQ(hot::keeper(db_).status().events, 4u);
  EraseState& erase = erase_state(db_);
  const uint64_t generation = erase.erase_generation.load();
  const uint64_t dictation_epoch = erase.dictation_erase_generation.load();

  const auto report = delete_since(db_, kCutoff);

  ASSERT_TRUE(report);
  EXPECT_EQ(report->events, 3u);
  EXPECT_EQ(hot_ids(), std::vector<int64_t>{kept}) << "the meeting's earlier transcript " << live_transcript;
  EXPECT_EQ(hot::keeper(db_).status().events, 1u);
  EXPECT_EQ(erase.erase_generation.load(), generation + 1);
  EXPECT_EQ(erase.dictation_erase_generation.load(), dictation_epoch + 1);
  EXPECT_FALSE(erase.frame_cap_reached.load()) << "settled from the real total";
  EXPECT_FALSE(dictation_stats::record_dictation(db_, dictation_epoch, kCutoff - 1, 3, 0, 1'000))
      << "a dictation that ended before the deletion committed is not stored after it";
  EXPECT_EQ(db_.health().faults_total(), 0u);
}

TEST_F(DeleteSinceOnTheHandle, AFailedDeletionIsNotedAndChangesNothing) {
  event(kCutoff - 1);
  const int64_t gone = event(kCutoff);
  run(setup_,
      "CREATE TRIGGER refuse_trace_delete BEFORE DELETE ON traceability_log "
      "BEGIN SELECT RAISE(ABORT, 'kept'); END");
  run(setup_,
      "INSERT INTO traceability_log (ts, route, purpose, destination, chunk_bytes, chunk_xxh64) "
      "VALUES (?1, 'web', 'read', 'example.org', 1, '0000000000000000')",
      kCutoff);
  const uint64_t generation = erase_state(db_).erase_generation.load();
  const uint64_t dictation_epoch = erase_state(db_).dictation_erase_generation.load();

  EXPECT_FALSE(delete_since(db_, kCutoff));

  EXPECT_EQ(db_.health().faults_total(), 1u);
  EXPECT_EQ(scalar_int(setup_, "SELECT count(*) FROM event_log WHERE id = ?1", gone), 1);
  EXPECT_EQ(hot::keeper(db_).status().events, 2u);
  EXPECT_EQ(erase_state(db_).erase_generation.load(), generation);
  EXPECT_EQ(erase_state(db_).dictation_erase_generation.load(), dictation_epoch);
}

TEST_F(DeleteSinceOnTheHandle, AFrameTotalItCannotReadAfterTheCommitIsNotedAndLeavesTheFlag) {
  event(kCutoff - 1);
  event(kCutoff);
  // Shadows the frame sizes for the handle's own connection only, so the
  // deletion commits and the read after it fails.
  ASSERT_TRUE(db_.with_conn("test.shadow", [](Connection& c) {
    return c.execute("CREATE TEMP TABLE screen_frame_sizes (unrelated INTEGER)");
  }));
  ASSERT_TRUE(erase_state(db_).frame_cap_reached.load());

  ::testing::internal::CaptureStderr();
  const auto report = delete_since(db_, kCutoff);
  const std::string log = ::testing::internal::GetCapturedStderr();

  ASSERT_TRUE(report) << "the deletion itself committed";
  EXPECT_EQ(report->events, 1u);
  EXPECT_EQ(scalar_int(setup_, "SELECT count(*) FROM event_log"), 1);
  EXPECT_TRUE(erase_state(db_).frame_cap_reached.load()) << "left as it was";
  EXPECT_EQ(log.rfind("[memory] maintenance.delete_since failed: ", 0), 0u) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_EQ(db_.health().faults_total(), 1u);
}

}  // namespace
}  // namespace ombrix_core::daemon::db::wipe
