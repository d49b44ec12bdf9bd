#include "ombrix_core/daemon/db/search_documents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "ombrix_base/sync_point.h"
#include "ombrix_base/testing/manual_clock.h"
#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/db/search.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/sql.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_core::daemon::db::search_documents {
namespace {

using ombrix_memory::sqlite::Connection;
using ombrix_memory::testing::run;
using ombrix_memory::testing::scalar_int;
using namespace std::chrono_literals;

constexpr int64_t kNow = 1'800'000'000'000;

// A clock on which every rebuild outlasts the page's budget: each reading finds 200 ms more passed.
class SlowSources final : public ombrix_base::MonotonicClock {
 public:
  Duration now() const override { return Duration(elapsed_.fetch_add(Duration(200ms).count())); }
  void sleep_for(Duration duration) const override { elapsed_.fetch_add(duration.count()); }

 private:
  mutable std::atomic<Duration::rep> elapsed_{0};
};

class ProjectionReconcile : public ::testing::Test {
 protected:
  ProjectionReconcile() { ombrix_memory::testing::migrate_rest(setup_); }

  // New people, each journaled for its document.
  void add_people(int count) {
    for (int i = 0; i < count; ++i) {
      run(setup_,
          "INSERT INTO people (display_name, confidence, base_confidence, created_at, updated_at, last_evidence_at) "
          "VALUES ('Person ' || ?1, 0.7, 0.7, 100, 100, 100)",
          ++people_);
    }
  }
  int64_t journaled() { return scalar_int(setup_, "SELECT count(*) FROM search_document_invalidations"); }

  // The pages one call makes: one access each.
  int pages_of_one_call(const Db& db) {
    ombrix_base::sync_point::Scope scope;
    reconcile_projection_in_pages(db, kNow);
    return scope.passes("db.access:before_code");
  }

  ombrix_memory::testing::TempDir dir_;
  Connection setup_ = ombrix_memory::testing::open_encrypted(dir_.path() / "memory.db");
  std::shared_ptr<ombrix_base::testing::ManualClock> clock_ = std::make_shared<ombrix_base::testing::ManualClock>();
  Db db_ = Db::create(ombrix_memory::testing::open_encrypted(dir_.path() / "memory.db"), [] { return kNow; }, clock_);
  int people_ = 0;
  const std::thread::id main_thread_ = std::this_thread::get_id();
};

TEST_F(ProjectionReconcile, WorksInPagesOfTenUntilAPageIsNotFullOrAHundredSourcesAreDone) {
  if (!ombrix_base::sync_point::kCompiledIn) GTEST_SKIP() << "this build has no sync points";
  struct Case {
    int journaled;
    int pages;
    int64_t left;
  };
  for (const Case& c : {Case{0, 1, 0}, Case{25, 3, 0}, Case{500, 10, 400}}) {
    SCOPED_TRACE(c.journaled);
    add_people(c.journaled);
    ASSERT_EQ(journaled(), c.journaled);
    EXPECT_EQ(pages_of_one_call(db_), c.pages);
    EXPECT_EQ(journaled(), c.left);
  }
  EXPECT_EQ(clock_->now(), 2 * 20ms + 9 * 20ms) << "a pause between pages, none after the last";
  EXPECT_EQ(db_.health().faults_total(), 0u);
}

TEST_F(ProjectionReconcile, SlowSourcesGoOneToAPageUpToAHundred) {
  if (!ombrix_base::sync_point::kCompiledIn) GTEST_SKIP() << "this build has no sync points";
  Db slow = Db::create(ombrix_memory::testing::open_encrypted(dir_.path() / "memory.db"), [] { return kNow; },
                       std::make_shared<SlowSources>());
  add_people(5);
  EXPECT_EQ(pages_of_one_call(slow), 5) << "the last page is not full and not out of time";
  EXPECT_EQ(journaled(), 0);

  add_people(150);
  EXPECT_EQ(pages_of_one_call(slow), 100);
  EXPECT_EQ(journaled(), 50);
}

// A capture write that comes while the reconcile works waits for one page at most.
TEST_F(ProjectionReconcile, AWriteThatComesDuringAPageGoesBeforeTheNext) {
  if (!ombrix_base::sync_point::kCompiledIn) GTEST_SKIP() << "this build has no sync points";
  add_people(25);
  ombrix_base::sync_point::Scope scope;
  std::optional<std::jthread> capture;
  std::optional<int64_t> captured_before_second_page;
  int pages = 0;
  scope.on("db.access:before_code", [&] {
    if (std::this_thread::get_id() != main_thread_) return;
    ++pages;
    if (pages == 1) {
      capture.emplace([&] {
        ASSERT_TRUE(db_.with_conn("capture", [](Connection& c) {
          return c.execute(
              "INSERT INTO event_log (ts, source, kind, content, content_hash, last_seen_at) "
              "VALUES (1, 'capture', 'text', 'typed', '0000000000000001', 1)");
        }));
      });
      // The write is queued for the connection the first page holds.
      scope.await("fair_mutex.lock:queued");
    } else if (pages == 2) {
      captured_before_second_page = scalar_int(setup_, "SELECT count(*) FROM event_log");
    }
  });

  reconcile_projection_in_pages(db_, kNow);
  capture.reset();

  EXPECT_EQ(pages, 3);
  EXPECT_EQ(captured_before_second_page, 1);
  EXPECT_EQ(journaled(), 0);
}

TEST_F(ProjectionReconcile, AFailedPageIsNotedAndEndsTheCall) {
  add_people(25);
  // A rebuilt source cannot leave the journal.
  run(setup_,
      "CREATE TRIGGER refuse_settling BEFORE DELETE ON search_document_invalidations "
      "BEGIN SELECT RAISE(ABORT, 'no'); END");

  ::testing::internal::CaptureStderr();
  reconcile_projection_in_pages(db_, kNow);
  const std::string log = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(log, "[memory] search_documents.reconcile failed: constraint\n");
  EXPECT_EQ(db_.health().faults_total(), 1u);
  EXPECT_EQ(journaled(), 25) << "what failed waits for the next call";
  EXPECT_EQ(clock_->now(), 0ms) << "no page after the failed one";
}

class GramIndexStep : public ProjectionReconcile {};

TEST_F(GramIndexStep, IndexesThePendingEventsAndReportsTheBackfill) {
  for (int i = 1; i <= 3; ++i) {
    run(setup_,
        "INSERT INTO event_log (ts, source, kind, content, content_hash, last_seen_at) "
        "VALUES (?1, 'capture', 'text', '東京の会議 ' || ?1, printf('%016d', ?1), ?1)",
        i);
  }
  ASSERT_EQ(scalar_int(setup_, "SELECT count(*) FROM event_grams_pending"), 3);

  const auto step = search::gram_index_step(db_);

  ASSERT_TRUE(step);
  EXPECT_EQ(step->pending_indexed, 3u);
  EXPECT_TRUE(step->backfill_done);
  EXPECT_EQ(scalar_int(setup_, "SELECT count(*) FROM event_grams_pending"), 0);
  EXPECT_EQ(scalar_int(setup_, "SELECT count(*) FROM event_grams_fts"), 3);

  // A memory without the gram tables has nothing to do, and no backfill to finish.
  run(setup_, "DROP TABLE event_grams_pending");
  const auto without = search::gram_index_step(db_);
  ASSERT_TRUE(without);
  EXPECT_EQ(*without, ombrix_memory::search::grams::GramMaintenance{});
  EXPECT_EQ(db_.health().faults_total(), 0u);
}

}  // namespace
}  // namespace ombrix_core::daemon::db::search_documents
