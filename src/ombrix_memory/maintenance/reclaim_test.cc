#include "ombrix_memory/maintenance/reclaim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/free_pages.h"
#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_memory::maintenance {
namespace {

using std::chrono::milliseconds;
using testing::free_pages;
using testing::free_some_pages;

// Moves one millisecond every time it is read, so a step's 20 ms budget runs
// out after a known number of rows; records the pauses.
class TickingClock final : public ombrix_base::MonotonicClock {
 public:
  Duration now() const override { return Duration(now_ += milliseconds(1).count() * 1'000'000); }
  void sleep_for(Duration duration) const override {
    pauses.push_back(std::chrono::duration_cast<milliseconds>(duration));
    now_ += duration.count();
  }

  mutable std::vector<milliseconds> pauses;

 private:
  mutable Duration::rep now_ = 0;
};

// Runs each step on one connection, the way the handle runs it under its lock.
class Steps {
 public:
  explicit Steps(sqlite::Connection& db) : db_(db) {}

  std::expected<FreePages, MemoryError> reclaim(int64_t pages, const ombrix_base::MonotonicClock& clock) {
    return reclaim_space_in_pages(
        pages,
        [&](ReclaimStep step) -> std::expected<void, MemoryError> {
          ++count;
          if (count == refuse_at) return std::unexpected(MemoryError::TransactionRequired{});
          auto done = step(db_);
          if (!done) ++failed;
          OMBRIX_TRY(std::move(done));
          return {};
        },
        clock);
  }

  int count = 0;
  int refuse_at = 0;  // the step the runner refuses; 0 for none
  int failed = 0;     // steps whose own work failed, which the handle notes

 private:
  sqlite::Connection& db_;
};

class ReclaimSpace : public testing::MigratedMemoryTest {
 protected:
  Steps steps_{db_};
  TickingClock clock_;
};

TEST_F(ReclaimSpace, FreesPagesInStepsOfAboutTwentyMillisecondsWithPausesBetween) {
  free_some_pages(db_, 200);
  const int64_t before = free_pages(db_);
  ASSERT_GT(before, 150);

  auto reclaimed = steps_.reclaim(8'192, clock_);

  ASSERT_TRUE(reclaimed) << reclaimed.error().to_string();
  EXPECT_EQ(*reclaimed, (FreePages{before, 0}));
  EXPECT_EQ(free_pages(db_), 0);
  const int vacuum_steps = steps_.count - 3;
  EXPECT_GE(vacuum_steps, before / 20) << "no step ran past its budget";
  EXPECT_EQ(clock_.pauses, std::vector<milliseconds>(3 + vacuum_steps - 1, milliseconds(2)))
      << "a pause after each merge and between vacuum steps";
}

TEST_F(ReclaimSpace, StopsOnceTheAskedPagesAreFree) {
  free_some_pages(db_, 200);
  const int64_t before = free_pages(db_);

  struct Case {
    int64_t asked;
    int64_t freed;
  };
  for (const Case& c : {Case{30, 30}, Case{0, 1}, Case{-7, 1}}) {
    SCOPED_TRACE(c.asked);
    const int64_t start = free_pages(db_);
    auto reclaimed = steps_.reclaim(c.asked, clock_);
    ASSERT_TRUE(reclaimed) << reclaimed.error().to_string();
    EXPECT_EQ(*reclaimed, (FreePages{start, start - c.freed}));
  }
  EXPECT_EQ(free_pages(db_), before - 32);
}

TEST_F(ReclaimSpace, WithoutFreePagesRunsTheMergesAndOneVacuumStep) {
  ASSERT_TRUE(steps_.reclaim(1, clock_));  // whatever migration left free
  steps_.count = 0;

  auto reclaimed = steps_.reclaim(8'192, clock_);

  ASSERT_TRUE(reclaimed) << reclaimed.error().to_string();
  EXPECT_EQ(*reclaimed, (FreePages{0, 0}));
  EXPECT_EQ(steps_.count, 4);
}

TEST_F(ReclaimSpace, MergesTheFullTextIndexSegments) {
  for (int i = 0; i < 40; ++i) {
    testing::run(db_,
                 "INSERT INTO event_log (ts, source, kind, content, content_hash, last_seen_at, window_key) "
                 "VALUES (?1, 'capture', 'window', 'word number ' || ?1, '0000000000000000', ?1, '')",
                 static_cast<int64_t>(1'000 + i));
  }
  const int64_t segments = testing::scalar_int(db_, "SELECT count(*) FROM event_fts_data");

  ASSERT_TRUE(steps_.reclaim(1, clock_));

  EXPECT_LT(testing::scalar_int(db_, "SELECT count(*) FROM event_fts_data"), segments);
}

TEST_F(ReclaimSpace, ARefusedStepEndsTheReclaimAtOnce) {
  free_some_pages(db_, 50);
  const int64_t before = free_pages(db_);

  for (int refused : {2, 4}) {
    SCOPED_TRACE(refused);
    steps_.count = 0;
    steps_.refuse_at = refused;
    auto reclaimed = steps_.reclaim(8'192, clock_);

    ASSERT_FALSE(reclaimed);
    EXPECT_EQ(steps_.count, refused);
    EXPECT_EQ(free_pages(db_), before);
  }
}

TEST(ReclaimSpaceWithoutIndexes, AMergeThatFailsDoesNotStopTheVacuum) {
  testing::TempDir dir;
  sqlite::Connection db = testing::open_encrypted(dir / "plain.db");
  free_some_pages(db, 40);
  const int64_t before = free_pages(db);
  Steps steps(db);
  TickingClock clock;

  auto reclaimed = steps.reclaim(8'192, clock);

  ASSERT_TRUE(reclaimed) << reclaimed.error().to_string();
  EXPECT_EQ(*reclaimed, (FreePages{before, 0}));
  EXPECT_EQ(steps.failed, 3) << "each failed merge reached the runner";
}

}  // namespace
}  // namespace ombrix_memory::maintenance
