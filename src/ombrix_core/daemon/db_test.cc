#include "ombrix_base/try.h"
#include "ombrix_core/daemon/db.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

#include "ombrix_base/sync_point.h"
#include "ombrix_base/testing/manual_clock.h"
#include "ombrix_core/daemon/db/analytics.h"
#include "ombrix_core/daemon/db/bus.h"
#include "ombrix_core/daemon/db/capture/status.h"
#include "ombrix_core/daemon/db/dream_cycle.h"
#include "ombrix_core/daemon/db/hot/keeper.h"
#include "ombrix_core/daemon/db/maintenance.h"
#include "ombrix_core/daemon/db/metrics.h"
#include "ombrix_core/daemon/db/sinks.h"
#include "ombrix_core/daemon/db/wipe.h"
#include "ombrix_core/daemon/dream_cycle/fence.h"
#include "ombrix_core/daemon/fusion_rows_cache.h"
#include "ombrix_core/daemon/tracked_guard.h"
#include "ombrix_memory/connection_setup.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/failing_vfs.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_core::daemon::db {
namespace {

using memory_health::FaultKind;
using ombrix_memory::FaultClass;
using ombrix_memory::MemoryError;
using ombrix_memory::sqlite::Connection;
using ombrix_memory::sqlite::SqliteError;
using ombrix_memory::sqlite::Statement;
using ombrix_memory::testing::TempDir;
using ombrix_memory::testing::test_key;
using std::chrono::milliseconds;

constexpr int64_t kNow = 1'800'000'000'000;

constexpr const char* kOtherWriterDb = "OMBRIX_TEST_OTHER_WRITER_DB";
constexpr const char* kOtherWriterReadyFd = "OMBRIX_TEST_OTHER_WRITER_READY_FD";
constexpr const char* kOtherWriterGoFd = "OMBRIX_TEST_OTHER_WRITER_GO_FD";

// The other process of AWriterInAnotherProcessIsWaitedFor, run before main
// when this program is started as that process, so that it is never listed
// among the tests: it takes the write lock, says so, waits for the word and
// commits.
[[maybe_unused]] const bool kRanAsOtherWriter = [] {
  const char* path = std::getenv(kOtherWriterDb);
  if (path == nullptr) return false;
  Connection connection = ombrix_memory::testing::open_encrypted(path);
  if (!connection.execute_batch("BEGIN IMMEDIATE; INSERT INTO notes (body) VALUES ('other process')")) _exit(1);
  char byte;
  if (write(std::atoi(std::getenv(kOtherWriterReadyFd)), "x", 1) != 1) _exit(2);
  if (read(std::atoi(std::getenv(kOtherWriterGoFd)), &byte, 1) != 1) _exit(3);
  _exit(connection.execute_batch("COMMIT") ? 0 : 4);
}();

class DbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Db::open_encrypted(path(), test_key(), [this] { return now.load(); });
    ASSERT_TRUE(opened) << opened.error().to_string();
    db.emplace(std::move(*opened));
    // The handle's first hot-layer rebuild takes the main connection once; let
    // it finish so it cannot interleave with what a test measures.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (hot::keeper(*db).status().state != hot::HotState::Ready && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::yield();
    }
    ASSERT_EQ(hot::keeper(*db).status().state, hot::HotState::Ready);
    ASSERT_TRUE(db->with_conn("test.setup", [](Connection& c) {
      return c.execute_batch("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT NOT NULL) STRICT");
    }));
  }

  std::filesystem::path path() const { return dir.path() / "memory.db"; }
  Connection open_keyed() const { return ombrix_memory::testing::open_encrypted(path()); }

  int64_t note_count(const Db& handle) const {
    auto count = handle.with_conn("notes.count", [](Connection& c) {
      return c.query_row("SELECT count(*) FROM notes", [](const Statement& row) { return row.column_int64(0); });
    });
    return count.value_or(-1);
  }

  std::expected<void, memory_health::MemoryFault> insert(const Db& handle, const std::string& body) const {
    return handle.with_conn("notes.insert", [&](Connection& c) -> std::expected<void, SqliteError> {
      OMBRIX_TRY(c.execute("INSERT INTO notes (body) VALUES (?)", body));
      return {};
    });
  }

  // 'cycle-1', running, leased to "desktop:1" at `generation` until 2,700,000 ms after kNow.
  void seed_running_cycle(int64_t generation) {
    ASSERT_TRUE(db->with_conn("dream_cycles.seed", [generation](Connection& c) {
      return c.execute(
          "INSERT INTO dream_cycles (cycle_id, input_from_ts, input_to_ts, status, batch_stage, run_owner, "
          "run_generation, run_lease_until, snapshot_max_arrival_seq, created_at, updated_at) "
          "VALUES ('cycle-1', 0, 1, 'running', 'pending', 'desktop:1', ?, ?, 0, 0, 0)",
          generation, kNow + 2'700'000);
    }));
  }

  TempDir dir;
  std::atomic<int64_t> now{kNow};
  std::optional<Db> db;
};

TEST(DbOpen, PathWithANulByteFailsBeforeAnyFileIsTouched) {
  TempDir dir;
  const std::string path = (dir.path() / "memory").string() + std::string("\0.db", 4);
  auto opened = Db::open_encrypted(path, test_key(), [] { return kNow; });
  ASSERT_FALSE(opened);
  EXPECT_EQ(fault_class(opened.error()), FaultClass::Other);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(DbTest, ReaderWhosePragmasFailIsNotAttachedAndReadsFallBackToTheWriter) {
  // A reader keyed wrongly cannot size its page cache (the pragma reads the schema), so it is dropped.
  auto wrong = *Connection::open(path(), ombrix_memory::sqlite::kOpenReadWrite);
  ASSERT_TRUE(ombrix_memory::apply_key(wrong, test_key('b')));
  Db handle = Db(*db).with_lookup_read_connection(std::move(wrong)).with_recall_read_connection(open_keyed());

  ASSERT_TRUE(insert(*db, "written"));
  Db lookup = handle.lookup_reader();
  EXPECT_EQ(note_count(lookup), 1);
  EXPECT_TRUE(insert(lookup, "the lookup copy writes through the main connection"));

  Db recall = handle.recall_reader();
  EXPECT_EQ(note_count(recall), 2);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(insert(recall, "a read connection refuses writes"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[memory] notes.insert failed: read_only\n");
  EXPECT_EQ(handle.health().last_fault_kind(), FaultKind::Failed);
  EXPECT_FALSE(handle.health().writes_failing()) << "the writer is healthy; only its own faults say otherwise";
  EXPECT_EQ(note_count(handle), 2);
  EXPECT_EQ(handle.health().last_fault_kind(), FaultKind::None) << "a success clears the kind";
}

TEST_F(DbTest, FaultNotesCarryTheOperationAndClassButNoDetail) {
  ::testing::internal::CaptureStderr();
  auto failed = db->with_conn("notes.broken", [](Connection& c) {
    return c.execute_batch("INSERT INTO notes (body) VALUES ('secret captured text', 'extra')");
  });
  auto text_error = db->with_conn("notes.text", [](Connection&) -> std::expected<int, std::string> {
    return std::unexpected("parse failed for private content");
  });
  const std::string log = ::testing::internal::GetCapturedStderr();

  EXPECT_FALSE(failed);
  EXPECT_FALSE(text_error);
  EXPECT_EQ(log, "[memory] notes.broken failed: sqlite\n[memory] notes.text failed: error\n");
  EXPECT_EQ(db->health().faults_total(), 2u);
  EXPECT_EQ(db->health().last_fault_at_ms(), kNow);
}

TEST_F(DbTest, WritesFailingClearsOnlyWhenAWriteChangesRows) {
  ::testing::internal::CaptureStderr();
  auto full = db->with_conn("notes.insert", [](Connection&) -> std::expected<void, SqliteError> {
    return std::unexpected(SqliteError::failure(SQLITE_FULL, "database or disk is full"));
  });
  ASSERT_FALSE(full);
  EXPECT_TRUE(db->health().writes_failing());

  EXPECT_EQ(note_count(*db), 0);
  EXPECT_EQ(db->health().last_fault_kind(), FaultKind::None);
  EXPECT_TRUE(db->health().writes_failing()) << "a read proves nothing about writes";

  ASSERT_TRUE(db->with_conn("notes.touch", [](Connection& c) { return c.execute("UPDATE notes SET body = body"); }));
  EXPECT_TRUE(db->health().writes_failing()) << "a write that changed no rows proves nothing either";

  ASSERT_TRUE(insert(*db, "landed"));
  EXPECT_FALSE(db->health().writes_failing());

  auto other = db->with_conn("notes.insert", [](Connection&) -> std::expected<void, SqliteError> {
    return std::unexpected(SqliteError::failure(SQLITE_CONSTRAINT_UNIQUE, ""));
  });
  ASSERT_FALSE(other);
  EXPECT_FALSE(db->health().writes_failing()) << "only disk_full and read_only mark writes failing";
  auto read_only = db->with_conn("notes.insert", [](Connection&) -> std::expected<void, MemoryError> {
    return std::unexpected(MemoryError(SqliteError::failure(SQLITE_READONLY, "")));
  });
  ASSERT_FALSE(read_only);
  EXPECT_TRUE(db->health().writes_failing());
  (void)::testing::internal::GetCapturedStderr();
}

// Real faults of the engine, not errors made up by the test: the disk fills
// up, or the file turns read-only, as a transaction commits. Either is noted as
// the transaction's failure and marks writes as failing, until a write gets
// through; a failure of any other kind (a busy file) marks nothing.
TEST_F(DbTest, AFullDiskOrReadOnlyFileAtCommitMarksWritesFailingUntilAWriteGetsThrough) {
  struct Case {
    const char* name;
    int fault;
    bool writes_failing;
  };
  const Case cases[] = {
      {"full disk", SQLITE_FULL, true},
      {"read-only file", SQLITE_READONLY, true},
      {"busy file", SQLITE_BUSY, false},
  };
  for (const Case& c : cases) {
    ombrix_memory::testing::FailingVfs disk;
    Db handle = Db::create(open_keyed(), [] { return kNow; });  // opened on the failing layer
    const int64_t before = note_count(handle);
    disk.fail_writes_with(c.fault);
    ::testing::internal::CaptureStderr();
    auto outcome = handle.with_conn_mut_transaction("notes.insert", [](Connection& c) {
      return c.execute("INSERT INTO notes (body) VALUES ('lost with the disk')");
    });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[memory] notes.insert failed: dream_fence\n") << c.name;
    EXPECT_FALSE(outcome) << c.name;
    EXPECT_EQ(handle.health().writes_failing(), c.writes_failing) << c.name;

    disk.fail_writes_with(0);
    EXPECT_EQ(note_count(handle), before) << c.name << ": the failed commit left nothing behind";
    EXPECT_EQ(handle.health().writes_failing(), c.writes_failing) << c.name << ": a read proves nothing";
    ASSERT_TRUE(insert(handle, "after")) << c.name;
    EXPECT_FALSE(handle.health().writes_failing()) << c.name;
  }
}

TEST_F(DbTest, TransactionalOperationThatFailsLeavesNoPartialRows) {
  ::testing::internal::CaptureStderr();
  auto outcome = db->with_conn_mut_transaction("notes.pair", [](Connection& c) -> std::expected<void, SqliteError> {
    OMBRIX_TRY(c.execute("INSERT INTO notes (body) VALUES ('first')"));
    OMBRIX_TRY(c.execute("INSERT INTO notes (body) VALUES (NULL)"));
    return {};
  });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[memory] notes.pair failed: constraint\n");
  EXPECT_FALSE(outcome);
  EXPECT_EQ(note_count(*db), 0);
}

TEST_F(DbTest, AnExceptionPoisonsTheLockAndLaterOperationsStillRunAndNoteIt) {
  EXPECT_THROW((void)db->with_conn_mut_transaction("notes.explode",
                                                   [](Connection& c) -> std::expected<void, SqliteError> {
                                                     (void)c.execute("INSERT INTO notes (body) VALUES ('half')");
                                                     throw std::runtime_error("boom");
                                                   }),
               std::runtime_error);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(note_count(*db), 0) << "the half-done transaction was rolled back";
  EXPECT_EQ(note_count(*db), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[memory] notes.count failed: lock_poisoned\n[memory] notes.count failed: lock_poisoned\n");
  EXPECT_EQ(db->health().faults_total(), 2u);
}

class DbDreamFenceTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    seed_running_cycle(3);
  }
};

TEST_F(DbDreamFenceTest, FencedWritesLandWhileTheLeaseHoldsAndNothingRunsOnceItIsLost) {
  {
    auto fence = daemon::dream_cycle::enter_dream_effect_fence("cycle-1", {"desktop:1", 3});
    ASSERT_TRUE(insert(*db, "inside the lease"));
    now = kNow + 2'700'000;  // the lease ends exactly now
    ::testing::internal::CaptureStderr();
    bool ran = false;
    auto lost = db->with_conn("notes.insert", [&](Connection&) -> std::expected<void, SqliteError> {
      ran = true;
      return {};
    });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[memory] notes.insert failed: dream_fence\n");
    EXPECT_FALSE(lost);
    EXPECT_FALSE(ran);
    EXPECT_EQ(db->lock_or_note("notes.raw"), nullptr);
  }
  EXPECT_EQ(note_count(*db), 1) << "outside the fence the handle runs unfenced";
}

TEST_F(DbDreamFenceTest, LeaseTakenOverMidOperationRollsTheWorkBack) {
  auto fence = daemon::dream_cycle::enter_dream_effect_fence("cycle-1", {"desktop:1", 3});
  ::testing::internal::CaptureStderr();
  auto outcome = db->with_conn("notes.insert_then_fail", [](Connection& c) -> std::expected<void, SqliteError> {
    (void)c.execute("INSERT INTO notes (body) VALUES ('rolled back')");
    return std::unexpected(SqliteError::failure(SQLITE_BUSY, ""));
  });
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(outcome);
  auto count = db->with_conn("notes.count", [](Connection& c) {
    return c.query_row("SELECT count(*) FROM notes", [](const Statement& row) { return row.column_int64(0); });
  });
  EXPECT_EQ(count.value_or(-1), 0);
}

TEST_F(DbTest, FusionGenerationRisesAfterCommittedChangesToWatchedTablesOnly) {
  const uint64_t start = db->fusion_rows_cache().generation();
  auto write = [&](const Db& handle, std::string_view sql) {
    return handle.with_conn("fusion.write", [&](Connection& c) { return c.execute_batch(sql); });
  };
  ASSERT_TRUE(write(*db, "INSERT INTO notes (body) VALUES ('not watched')"));
  EXPECT_EQ(db->fusion_rows_cache().generation(), start);

  ASSERT_TRUE(write(*db, "INSERT INTO state_disputes (state_table, field, earlier_id, later_id, created_at) VALUES ('people', 'name', 1, 2, 0)"));
  EXPECT_EQ(db->fusion_rows_cache().generation(), start + 1);

  // Inside a transaction the change is counted at the first release after it ends.
  ASSERT_TRUE(write(*db, "BEGIN; DELETE FROM state_disputes WHERE id > 0"));
  EXPECT_EQ(db->fusion_rows_cache().generation(), start + 1);
  ASSERT_TRUE(write(*db, "COMMIT"));
  EXPECT_EQ(db->fusion_rows_cache().generation(), start + 2);

  Db reader = Db(*db).with_lookup_read_connection(open_keyed()).lookup_reader();
  EXPECT_EQ(note_count(reader), 1);
  EXPECT_EQ(db->fusion_rows_cache().generation(), start + 2);
}

#ifndef NDEBUG
// Waiting for a lock one's own operation holds would hang forever; debug builds stop at once instead.
TEST_F(DbTest, AnOperationThatReentersItsOwnConnectionStopsTheDebugBuild) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH((void)db->with_conn("notes.outer",
                                   [&](Connection&) -> std::expected<int64_t, SqliteError> { return note_count(*db); }),
               "");
}
#endif

TEST_F(DbTest, SinksWriteThroughTheHandlesConnectionAndAReaderCopysSinksAreRefused) {
  using llm::traceability::TraceRecord;
  const TraceRecord record{.route = llm::traceability::Route::Web,
                           .purpose = "web_read",
                           .destination = "example.org",
                           .chunk_bytes = 10,
                           .chunk_xxh64 = "0123456789abcdef",
                           .third_party = true,
                           .kind = llm::traceability::Kind::Egress,
                           .url = std::nullopt};
  EXPECT_TRUE(sinks::traceability_sink(*db).try_record(record));
  auto hook = sinks::usage_hook(*db, {.name = "morning_brief", .version = 1, .effort = std::nullopt});
  EXPECT_EQ(hook.prompt.name, "morning_brief");

  Db reader = Db(*db).with_lookup_read_connection(open_keyed()).lookup_reader();
  EXPECT_FALSE(sinks::traceability_sink(reader).try_record(record));
  auto rows = db->with_conn("traceability.count", [](Connection& c) {
    return c.query_row("SELECT count(*) FROM traceability_log", [](const Statement& row) { return row.column_int64(0); });
  });
  EXPECT_EQ(rows.value_or(-1), 1);
}

TEST_F(DbTest, AFreshHandleHoldsNoStateOfOtherAreas) {
  daemon::dream_cycle::HostBookkeeping& host = dream_cycle::host_bookkeeping(*db);
  EXPECT_TRUE(host.host_cycles.lock().get().empty());
  EXPECT_TRUE(host.frozen_source_digests.lock().get().empty());
  EXPECT_TRUE(host.host_lanes.lock().get().empty());
  EXPECT_EQ(wipe::erase_state(*db).erase_generation.load(), 0u);
  EXPECT_EQ(wipe::erase_state(*db).dictation_erase_generation.load(), 0u);
  EXPECT_TRUE(wipe::erase_state(*db).frame_cap_reached.load()) << "left for the first frame store to settle";
  EXPECT_EQ(maintenance::review_drain_ms(*db).load(), std::numeric_limits<int64_t>::min()) << "a review is due at once";
  EXPECT_FALSE(metrics::harness_record(*db).lock().get().tool_loop);
  EXPECT_FALSE(metrics::harness_record(*db).lock().get().compression);
  EXPECT_FALSE(capture::capture_status_cell(*db).lock().get());
  EXPECT_FALSE(analytics::analytics_handle(*db));
  EXPECT_FALSE(bus::bus(*db));
}

TEST_F(DbTest, CopiesAndReaderCopiesShareTheStateOfOtherAreas) {
  Db handle = Db(*db).with_lookup_read_connection(open_keyed());
  Db reader = handle.lookup_reader();
  Db copy = handle;

  dream_cycle::host_bookkeeping(reader).host_cycles.lock().get().insert("cycle-1");
  dream_cycle::host_bookkeeping(reader).frozen_source_digests.lock().get().emplace("cycle-1", std::string(64, 'a'));
  dream_cycle::host_bookkeeping(copy).host_lanes.lock().get()["loops_consolidate"]["loops"].event_ids = {5, 3, 5};
  wipe::erase_state(reader).erase_generation.fetch_add(1);
  wipe::erase_state(reader).dictation_erase_generation.fetch_add(1);
  wipe::erase_state(reader).frame_cap_reached.store(false);
  maintenance::review_drain_ms(copy).store(kNow);
  metrics::harness_record(reader).lock().get().compression = ombrix_core::metrics::CompressionCounters{.pre_tokens = 900,
                                                                                  .post_tokens = 300,
                                                                                  .dropped = 2,
                                                                                  .enabled = true};
  capture::capture_status_cell(copy).lock().get() = capture::CaptureStatus{.reported_at_ms = 7, .paused_url = true};
  ASSERT_TRUE(analytics::set_analytics_handle(reader, ombrix_core::analytics::AnalyticsHandle(true)));

  daemon::dream_cycle::HostBookkeeping& host = dream_cycle::host_bookkeeping(handle);
  EXPECT_THAT(host.host_cycles.lock().get(), ::testing::ElementsAre("cycle-1"));
  EXPECT_EQ(host.frozen_source_digests.lock().get().at("cycle-1"), std::string(64, 'a'));
  EXPECT_THAT(host.host_lanes.lock().get().at("loops_consolidate").at("loops").event_ids,
              ::testing::ElementsAre(5, 3, 5));
  EXPECT_EQ(wipe::erase_state(handle).erase_generation.load(), 1u);
  EXPECT_EQ(wipe::erase_state(handle).dictation_erase_generation.load(), 1u);
  EXPECT_FALSE(wipe::erase_state(handle).frame_cap_reached.load());
  EXPECT_EQ(maintenance::review_drain_ms(handle).load(), kNow);
  ASSERT_TRUE(metrics::harness_record(handle).lock().get().compression);
  EXPECT_EQ(metrics::harness_record(handle).lock().get().compression->post_tokens, 300u);
  auto status = capture::capture_status_cell(handle).lock().get();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->reported_at_ms, 7u);
  EXPECT_TRUE(status->paused_url);
  ASSERT_TRUE(analytics::analytics_handle(*db)) << "the copy this handle was made from shares the slot too";
  EXPECT_TRUE(analytics::analytics_handle(*db)->opted_out());
}

TEST_F(DbTest, TheAnalyticsSlotKeepsTheFirstHandleAndRefusesAnother) {
  using ombrix_core::analytics::AnalyticsHandle;
  Db copy = *db;
  ASSERT_TRUE(analytics::set_analytics_handle(*db, AnalyticsHandle(true)));
  EXPECT_FALSE(analytics::set_analytics_handle(copy, AnalyticsHandle(false)));
  ASSERT_TRUE(analytics::analytics_handle(copy));
  EXPECT_TRUE(analytics::analytics_handle(copy)->opted_out()) << "the first handle stays";
}

TEST_F(DbTest, ABusAttachedByTheBuilderIsTheOneEveryCopyPublishesOn) {
  Db earlier = *db;
  Db attached = bus::with_bus(Db(*db), ombrix_core::bus::Bus(64));
  Db later = attached.lookup_reader();
  ASSERT_TRUE(bus::bus(later));
  EXPECT_EQ(bus::bus(later)->capacity(), 64u);
  ASSERT_TRUE(bus::bus(earlier)) << "copies share the handle's state, the bus included";
}

TEST(SlowWait, ThresholdIsTwoHundredFiftyMilliseconds) {
  EXPECT_TRUE(is_slow_wait(milliseconds(250)));
  EXPECT_TRUE(is_slow_wait(std::chrono::seconds(3)));
  EXPECT_FALSE(is_slow_wait(std::chrono::nanoseconds(249'999'999)));
}

// The handle's clock is set by the test: a lock wait lasts exactly as long as
// the test says, and the log shows whether the handle judged it slow.
TEST_F(DbTest, OnlyTheMainThreadLogsASlowWaitAndASlowHoldIsLoggedWithTheOperation) {
  if (!ombrix_base::sync_point::kCompiledIn) GTEST_SKIP() << "this build has no sync points";
  ASSERT_TRUE(on_main_thread());
  auto clock = std::make_shared<ombrix_base::testing::ManualClock>();
  Db handle = Db::create(open_keyed(), [] { return kNow; }, clock);
  ombrix_base::sync_point::Scope scope;
  std::chrono::nanoseconds wait_lasts{};
  std::chrono::nanoseconds hold_lasts{};
  scope.on("db.lock_connection:waiting", [&] { clock->advance(wait_lasts); });
  scope.on("db.access:before_code", [&] { clock->advance(hold_lasts); });

  struct Case {
    const char* name;
    std::chrono::nanoseconds wait;
    std::chrono::nanoseconds hold;
    bool on_main;
    std::string log;
  };
  const Case cases[] = {
      {"a wait of exactly 250 ms on the main thread", milliseconds(250), {}, true,
       "[memory] slow_wait op=notes.wait waited_ms=250 main=true\n"},
      {"just under 250 ms", std::chrono::nanoseconds(249'999'999), {}, true, ""},
      {"seconds on a worker thread", std::chrono::seconds(3), {}, false, ""},
      {"a hold of 150 ms on a worker thread", {}, milliseconds(150), false,
       "[memory] slow_hold op=notes.wait held_ms=150\n"},
      {"a hold of 149 ms", {}, milliseconds(149), true, ""},
  };
  for (const Case& c : cases) {
    wait_lasts = c.wait;
    hold_lasts = c.hold;
    std::chrono::nanoseconds measured{};
    auto waited = [&] {
      return handle.with_conn_measuring_wait("notes.wait", measured,
                                             [](Connection&) -> std::expected<void, SqliteError> { return {}; });
    };
    ::testing::internal::CaptureStderr();
    if (c.on_main) {
      EXPECT_TRUE(waited()) << c.name;
    } else {
      std::thread([&] { EXPECT_TRUE(waited()) << c.name; }).join();
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.log) << c.name;
    EXPECT_EQ(measured, c.wait) << c.name;
  }
}

// A writer every few milliseconds, readers on read connections and a fenced
// thread, all at once: no lost write, no "database is locked", and every read
// sees a consistent count.
TEST_F(DbTest, ManyThreadsAtOnceKeepEveryWriteAndNeverSeeALockError) {
  seed_running_cycle(1);
  Db handle = Db(*db).with_recall_read_connection(open_keyed()).with_lookup_read_connection(open_keyed());
  constexpr int kWrites = 150;
  std::atomic<bool> writing{true};
  std::atomic<int> read_failures{0};
  std::atomic<int64_t> last_seen{0};

  std::thread writer([&] {
    for (int i = 0; i < kWrites; ++i) {
      EXPECT_TRUE(insert(handle, "w" + std::to_string(i)));
      std::this_thread::sleep_for(milliseconds(1));
    }
    writing = false;
  });
  std::thread fenced([&] {
    auto fence = daemon::dream_cycle::enter_dream_effect_fence("cycle-1", {"desktop:1", 1});
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(insert(handle, "fenced" + std::to_string(i)));
  });
  std::vector<std::thread> readers;
  for (Db reader : {handle.recall_reader(), handle.lookup_reader(), handle}) {
    readers.emplace_back([&, reader] {
      int64_t previous = 0;
      while (writing) {
        const int64_t seen = note_count(reader);
        if (seen < previous) ++read_failures;  // counts never go backwards
        if (seen < 0) ++read_failures;
        previous = seen;
      }
      last_seen = std::max(last_seen.load(), previous);
    });
  }
  writer.join();
  fenced.join();
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(read_failures, 0);
  EXPECT_EQ(note_count(handle), kWrites + 50);
  EXPECT_EQ(handle.health().faults_total(), 0u);
}

// A writer in another process, holding the write lock, is waited for up to
// the busy timeout. The other process is this test program started afresh
// (fork and exec: forking a process whose threads may hold locks and then
// using SQLite in the child could deadlock); it is told to commit once this
// process's insert is about to run, so the insert meets the held lock.
TEST_F(DbTest, AWriterInAnotherProcessIsWaitedFor) {
  if (!ombrix_base::sync_point::kCompiledIn) GTEST_SKIP() << "this build has no sync points";
  int ready[2];
  int go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    close(go[1]);
    setenv(kOtherWriterDb, path().c_str(), 1);
    setenv(kOtherWriterReadyFd, std::to_string(ready[1]).c_str(), 1);
    setenv(kOtherWriterGoFd, std::to_string(go[0]).c_str(), 1);
    execl("/proc/self/exe", "ombrix_core_tests", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  close(go[0]);
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the other process holds the write lock";
  close(ready[0]);

  {
    ombrix_base::sync_point::Scope scope;
    scope.on("db.access:before_code", [&] { ASSERT_EQ(write(go[1], "x", 1), 1); });
    EXPECT_TRUE(insert(*db, "this process"));
  }
  close(go[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(note_count(*db), 2);
  EXPECT_EQ(db->health().faults_total(), 0u);
}

}  // namespace
}  // namespace ombrix_core::daemon::db
