#include "ombrix_core/daemon/db/storage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "ombrix_base/testing/manual_clock.h"
#include "ombrix_core/daemon/db.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/free_pages.h"
#include "ombrix_memory/testing/migrated_memory.h"

namespace ombrix_core::daemon::db::storage {
namespace {

using ombrix_memory::sqlite::Connection;
using ombrix_memory::testing::free_pages;
using ombrix_memory::testing::free_some_pages;
using ombrix_memory::testing::run;
using ombrix_memory::testing::scalar_int;

constexpr int64_t kNow = 1'800'000'000'000;

class StorageOnTheHandle : public ::testing::Test {
 protected:
  StorageOnTheHandle() {
    for (const char* text : {"repeated", "repeated", "once"}) {
      run(setup_,
          "INSERT INTO event_log (ts, source, kind, content, content_hash, last_seen_at, window_key) "
          "VALUES (1000, 'capture', 'text', ?1, '0000000000000000', 1000, '')",
          text);
    }
  }

  // Leaves a transaction open on the handle's main connection, as a faulty caller would.
  void leave_transaction_open() {
    ASSERT_TRUE(db_.with_conn("test.begin", [](Connection& c) { return c.execute_batch("BEGIN"); }));
  }
  void end_transaction() {
    ASSERT_TRUE(db_.with_conn("test.rollback", [](Connection& c) { return c.execute_batch("ROLLBACK"); }));
  }

  ombrix_memory::testing::MigratedMemory memory_;
  Connection& setup_ = memory_.db();
  // A stopped clock: the tests compare the whole log, which a slow-hold line on a loaded machine would break.
  Db db_ = Db::create(ombrix_memory::testing::open_encrypted(memory_.path()), [] { return kNow; },
                      std::make_shared<ombrix_base::testing::ManualClock>());
};

TEST_F(StorageOnTheHandle, PreviewsTheRepeatedTextTwiceAlikeAndChangesNothing) {
  const int64_t events = scalar_int(setup_, "SELECT count(*) FROM event_log");

  auto first = storage_preview(db_);
  auto second = storage_preview(db_);

  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_EQ(first->scanned_rows, 3);
  EXPECT_EQ(first->extra_duplicate_copy_bytes, 8);
  second->snapshot_at_ms = first->snapshot_at_ms;
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(scalar_int(setup_, "SELECT count(*) FROM event_log"), events);
  EXPECT_EQ(db_.health().faults_total(), 0u);
}

TEST_F(StorageOnTheHandle, APreviewThatFailsIsNoted) {
  run(setup_, "DROP TABLE dream_cycle_inputs");

  ::testing::internal::CaptureStderr();
  auto failed = storage_preview(db_);
  const std::string log = ::testing::internal::GetCapturedStderr();

  EXPECT_FALSE(failed);
  EXPECT_EQ(log, "[memory] storage.preview failed: sqlite\n");
  EXPECT_EQ(db_.health().faults_total(), 1u);
}

TEST_F(StorageOnTheHandle, ReclaimsAtLeastOnePageAndStopsAtAnEmptyFreeList) {
  free_some_pages(setup_, 30);
  const int64_t before = free_pages(setup_);

  EXPECT_EQ(reclaim_space(db_, 0), (FreePages{before, before - 1}));
  EXPECT_EQ(reclaim_space(db_, 8'192), (FreePages{before - 1, 0}));
  EXPECT_EQ(reclaim_space(db_, 8'192), (FreePages{0, 0}));
  EXPECT_EQ(db_.health().faults_total(), 0u);
}

TEST_F(StorageOnTheHandle, AReclaimFindingATransactionOpenLeavesEverythingAndIsNoted) {
  free_some_pages(setup_, 30);
  const int64_t before = free_pages(setup_);
  leave_transaction_open();

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(reclaim_space(db_, 8'192), std::nullopt);
  const std::string log = ::testing::internal::GetCapturedStderr();

  end_transaction();
  EXPECT_EQ(free_pages(setup_), before);
  EXPECT_EQ(log, "[memory] maintenance.reclaim_space failed: busy\n") << "the first merge slice ends it";
}

TEST_F(StorageOnTheHandle, AMergeThatFailsIsNotedAndTheReclaimGoesOn) {
  run(setup_, "DROP TABLE event_grams_fts");
  free_some_pages(setup_, 30);

  ::testing::internal::CaptureStderr();
  auto reclaimed = reclaim_space(db_, 8'192);
  const std::string log = ::testing::internal::GetCapturedStderr();

  ASSERT_TRUE(reclaimed);
  EXPECT_EQ(reclaimed->after, 0);
  EXPECT_EQ(log, "[memory] maintenance.reclaim_space failed: sqlite\n");
}

}  // namespace
}  // namespace ombrix_core::daemon::db::storage
