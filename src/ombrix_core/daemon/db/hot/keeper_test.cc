#include "ombrix_base/try.h"
#include "ombrix_core/daemon/db/hot/keeper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>

#include "ombrix_base/sync_point.h"
#include "ombrix_base/testing/manual_clock.h"
#include "ombrix_core/daemon/db.h"
#include "ombrix_memory/migrations.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_core::daemon::db::hot {
namespace {

using ombrix_memory::sqlite::Connection;
using ombrix_memory::sqlite::SqliteError;
using ombrix_memory::testing::TempDir;
using ombrix_memory::testing::test_key;

constexpr int64_t kNow = 1'800'000'000'000;

class HotTest : public ::testing::Test {
 protected:
  // A memory with `events` recent captures, migrated, and the connection to wrap.
  Connection memory_with_events(int events) {
    auto connection = ombrix_memory::testing::open_encrypted(dir.path() / "memory.db");
    EXPECT_TRUE(ombrix_memory::migrate_and_check(connection));
    for (int i = 0; i < events; ++i) EXPECT_TRUE(insert_event(connection, "recent " + std::to_string(i)));
    return connection;
  }

  static std::expected<int64_t, SqliteError> insert_event(Connection& c, const std::string& content) {
    OMBRIX_TRY(c.execute(
        "INSERT INTO event_log (ts, source, kind, content, content_hash, last_seen_at) "
        "VALUES (?1, 'capture', 'text', ?2, ?3, ?1)",
        kNow - 60'000, content, "hash-" + content));
    return c.last_insert_rowid();
  }

  // The rebuild never waits for the status lock, so while a test polls the
  // status the counts there may lag; the layer itself is the reliable witness.
  static size_t layer_events(const Db& db) { return keeper(db).layer().lock().get().size(); }

  // Rebuilds run on their own thread; wait for the state they should reach, never for a fixed time.
  static HotState wait_for(const Db& db, HotState wanted) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (keeper(db).status().state != wanted && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
    return keeper(db).status().state;
  }

  TempDir dir;
};

TEST(HotStateByte, ValuesAboveThreeReadAsCold) {
  EXPECT_EQ(hot_state_from_byte(2), HotState::Ready);
  EXPECT_EQ(hot_state_from_byte(3), HotState::Failed);
  EXPECT_EQ(hot_state_from_byte(4), HotState::Cold);
  EXPECT_EQ(hot_state_from_byte(255), HotState::Cold);
}

TEST_F(HotTest, BeforeAnyRebuildReadersGetNoGenerationWhileWritesAlreadyReconcile) {
  Db db = Db::create(memory_with_events(0), [] { return kNow; });
  EXPECT_EQ(keeper(db).status(), HotStatus());
  EXPECT_EQ(keeper(db).generation(), std::nullopt);

  auto written = db.with_conn("capture.insert", [&](Connection& c) -> std::expected<void, SqliteError> {
    keeper(db).reconcile_in(c, OMBRIX_TRY(insert_event(c, "typed just now")));
    return {};
  });
  ASSERT_TRUE(written);
  EXPECT_EQ(keeper(db).status().events, 1u);
  EXPECT_EQ(keeper(db).status().state, HotState::Cold);
  EXPECT_EQ(keeper(db).generation(), std::nullopt);
}

TEST_F(HotTest, TheDesktopHandleRebuildsFromTheEventLogAndThenFollowsWrites) {
  Db db = Db::from_migrated_connection(memory_with_events(3), [] { return kNow; });
  ASSERT_EQ(wait_for(db, HotState::Ready), HotState::Ready);
  EXPECT_EQ(layer_events(db), 3u);
  const auto generation = keeper(db).generation();
  ASSERT_TRUE(generation);

  int64_t added = 0;
  ASSERT_TRUE(db.with_conn("capture.insert", [&](Connection& c) -> std::expected<void, SqliteError> {
    added = OMBRIX_TRY(insert_event(c, "one more"));
    keeper(db).reconcile_in(c, added);
    return {};
  }));
  EXPECT_EQ(keeper(db).status().events, 4u);
  EXPECT_NE(keeper(db).generation(), generation) << "readers must see that the layer changed";

  // An event that left the memory leaves the layer when reconciled.
  ASSERT_TRUE(db.with_conn("capture.delete", [&](Connection& c) -> std::expected<void, SqliteError> {
    OMBRIX_TRY(c.execute("DELETE FROM event_log WHERE id = ?", added));
    keeper(db).reconcile_in(c, added);
    return {};
  }));
  EXPECT_EQ(keeper(db).status().events, 3u);
  EXPECT_EQ(db.health().faults_total(), 0u);
}

TEST_F(HotTest, APoisonedLayerFailsReadsUntilARebuildHealsIt) {
  Db db = Db::from_migrated_connection(memory_with_events(2), [] { return kNow; });
  ASSERT_EQ(wait_for(db, HotState::Ready), HotState::Ready);
  try {
    auto layer = keeper(db).layer().lock();
    throw std::runtime_error("a reader failed while holding the layer");
  } catch (const std::runtime_error&) {
  }

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(keeper(db).generation(), std::nullopt);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[memory] hot.read failed: lock_poisoned\n");
  EXPECT_EQ(db.health().last_fault_kind(), memory_health::FaultKind::Lock);

  ASSERT_EQ(wait_for(db, HotState::Ready), HotState::Ready) << "the failure asked for a rebuild, which heals the lock";
  EXPECT_TRUE(keeper(db).generation());
  EXPECT_EQ(layer_events(db), 2u);
  EXPECT_EQ(db.health().faults_total(), 1u);
}

TEST_F(HotTest, DroppingTheLastHandleWhileARebuildMayRunEndsItCleanly) {
  for (int round = 0; round < 5; ++round) {
    Db db = Db::from_migrated_connection(memory_with_events(round == 0 ? 200 : 0), [] { return kNow; });
  }
  SUCCEED() << "no crash, no leak under the sanitizers, no hang";
}

TEST_F(HotTest, ARowThatCannotBeDecodedIsLeftOutWithOneNoteAndTheRestIsServed) {
  Connection memory = memory_with_events(2);
  ASSERT_TRUE(memory.execute(
      "INSERT INTO event_log (ts, source, kind, window_title, content, content_hash, last_seen_at) "
      "VALUES (?1, 'capture', 'text', ?2, 'body', 'hash-bad', ?1)",
      kNow - 30'000, std::string("Report \xed\xa0\x80 draft")));  // an unpaired surrogate
  ::testing::internal::CaptureStderr();
  Db db = Db::from_migrated_connection(std::move(memory), [] { return kNow; });
  ASSERT_EQ(wait_for(db, HotState::Ready), HotState::Ready);
  EXPECT_EQ(layer_events(db), 2u);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[memory] hot.rebuild.row failed: other\n");
}

class HotRebuildThreadTest : public HotTest {
 protected:
  void SetUp() override {
    if (!ombrix_base::sync_point::kCompiledIn) GTEST_SKIP() << "this build has no sync points";
  }
};

TEST_F(HotRebuildThreadTest, FailurePathsDuringARebuildAskForExactlyOneMoreAttempt) {
  ombrix_base::sync_point::Scope scope;
  scope.order("test.failures_done", "hot.rebuild:attempt");
  Db db = Db::from_migrated_connection(memory_with_events(1), [] { return kNow; });
  // A reconcile whose read fails takes the failure path; this connection has no event log to read.
  ombrix_memory::testing::TempDir other;
  Connection unreadable = ombrix_memory::testing::open_encrypted(other.path() / "empty.db");
  ::testing::internal::CaptureStderr();
  keeper(db).reconcile_in(unreadable, 1);
  keeper(db).reconcile_in(unreadable, 1);
  OMBRIX_SYNC_POINT("test.failures_done");
  scope.await("hot.rebuild:thread_done");
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_EQ(scope.passes("hot.rebuild:attempt"), 2);
  EXPECT_EQ(keeper(db).status().state, HotState::Ready);
}

TEST_F(HotRebuildThreadTest, ARebuildThatCannotGetTheConnectionGivesUpAtItsBudgetWithoutSpinning) {
  auto clock = std::make_shared<ombrix_base::testing::ManualClock>();
  Db db = Db::create(memory_with_events(2), [] { return kNow; }, clock);
  ombrix_base::sync_point::Scope scope;
  scope.order("hot.rebuild:attempt_done", "test.holder:release");
  std::thread holder([&] {
    ASSERT_TRUE(db.with_conn("test.hold", [](Connection&) -> std::expected<void, SqliteError> {
      OMBRIX_SYNC_POINT("test.holder:holding");
      OMBRIX_SYNC_POINT("test.holder:release");
      return {};
    }));
  });
  scope.await("test.holder:holding");
  keeper(db).start_rebuild();
  holder.join();
  scope.await("hot.rebuild:thread_done");

  const HotStatus status = keeper(db).status();
  EXPECT_EQ(status.state, HotState::Failed);
  EXPECT_EQ(status.events, 0u);
  EXPECT_EQ(status.started_at_ms, kNow);
  // The clock moves only while the rebuild pauses between its tries, so its
  // whole budget went by in pauses, not in a busy loop.
  EXPECT_EQ(status.rebuild_ms, 10'000u);
  EXPECT_EQ(layer_events(db), 0u);
}

TEST_F(HotRebuildThreadTest, AnExceptionInTheRebuildEndsItAsFailedWithoutEndingTheProcess) {
  ombrix_base::sync_point::Scope scope;
  bool thrown = false;
  scope.on("hot.rebuild:attempt", [&] {
    if (!std::exchange(thrown, true)) throw std::runtime_error("the rebuild broke");
  });
  ::testing::internal::CaptureStderr();
  Db db = Db::from_migrated_connection(memory_with_events(1), [] { return kNow; });
  scope.await("hot.rebuild:thread_done");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[memory] hot.rebuild failed: error\n");
  EXPECT_EQ(keeper(db).status().state, HotState::Failed);

  // The next rebuild runs as usual.
  keeper(db).start_rebuild();
  scope.await("hot.rebuild:thread_done", 2);
  EXPECT_EQ(keeper(db).status().state, HotState::Ready);
  EXPECT_EQ(layer_events(db), 1u);
}

}  // namespace
}  // namespace ombrix_core::daemon::db::hot
