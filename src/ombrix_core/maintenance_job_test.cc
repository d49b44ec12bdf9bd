#include "ombrix_core/maintenance_job.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "ombrix_core/daemon/db/maintenance.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_core::maintenance_job {
namespace {

using daemon::db::Db;
using std::chrono::seconds;

constexpr int64_t kNow = 1'800'000'000'000;
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

TEST(MaintenanceJobTest, TheHourlyWorkIsDueAnHourAfterTheLastReviewOrWithoutOne) {
  struct Case {
    int64_t now;
    int64_t stamp;
    bool due;
  };
  for (const Case& c : {Case{kNow, kMin, true}, Case{kNow, kNow - 3'600'000, true}, Case{kNow, kNow - 3'599'999, false},
                        Case{kNow, kNow, false}, Case{kNow, kNow + 1, true}, Case{kMin, kMax, true},
                        Case{kMax, kMin, true}}) {
    EXPECT_EQ(hourly_due(c.now, c.stamp), c.due) << c.now << " " << c.stamp;
  }
}

// A memory whose clock stands still, and a job over it that stops after a given number of waits.
class MaintenanceJobRunTest : public ::testing::Test {
 protected:
  MaintenanceJobRunTest() {
    hooks_.local_maintenance = [this](const Db&, int64_t now, int64_t horizon, bool due) {
      passes_.push_back({now, horizon, due, dream_running_.load()});
      return report_;
    };
    hooks_.notify = [this](const Db&, const std::string& text) -> std::expected<void, std::string> {
      notified_.push_back(text);
      if (notified_.size() == 1) return std::unexpected(std::string("no notch"));
      return {};
    };
  }

  // Runs the job until it has waited `waits` times; `on_wait` runs at each wait.
  std::vector<seconds> run(size_t waits, std::function<void(size_t)> on_wait = {}) {
    std::vector<seconds> slept;
    std::stop_source stop;
    run_maintenance_job(
        *db_, dream_running_, hooks_,
        [&](seconds delay, std::stop_token) {
          slept.push_back(delay);
          if (on_wait) on_wait(slept.size());
          if (slept.size() == waits) stop.request_stop();
          return !stop.stop_requested();
        },
        stop.get_token());
    return slept;
  }

  struct Pass {
    int64_t now;
    int64_t horizon;
    bool due;
    bool flag_held;
  };

  ombrix_memory::testing::TempDir dir_;
  std::expected<Db, ombrix_memory::MemoryError> db_ =
      Db::open_encrypted(dir_ / "memory.db", ombrix_memory::testing::test_key(), [] { return kNow; });
  std::atomic<bool> dream_running_{false};
  Hooks hooks_;
  MaintenanceReport report_;
  std::vector<Pass> passes_;
  std::vector<std::string> notified_;
};

TEST_F(MaintenanceJobRunTest, WaitsForADreamRunAMinuteAtATimeAndHoldsTheFlagOnlyForThePass) {
  ASSERT_TRUE(db_);
  dream_running_ = true;
  const auto slept = run(5, [&](size_t wait) {
    if (wait == 3) dream_running_ = false;  // the dream run ends during the second minute
  });
  EXPECT_EQ(slept, (std::vector<seconds>{seconds(30), seconds(60), seconds(60), seconds(3600), seconds(3600)}));
  ASSERT_EQ(passes_.size(), 2u);
  EXPECT_EQ(passes_[0].now, kNow);
  EXPECT_EQ(passes_[0].horizon, 2'592'000'000);
  EXPECT_TRUE(passes_[0].due);  // no hourly review yet in this process
  EXPECT_TRUE(passes_[0].flag_held);
  EXPECT_FALSE(dream_running_);

  daemon::db::maintenance::review_drain_ms(*db_).store(kNow - 60'000);
  run(2);
  EXPECT_FALSE(passes_.back().due);
}

TEST_F(MaintenanceJobRunTest, EachNewlyOverdueItemIsNotifiedEvenAfterOneFails) {
  ASSERT_TRUE(db_);
  report_ = {.corroborated = 0, .newly_overdue = 3, .loops_aged = 1, .decayed = 2,
             .overdue_items = {"pay rent", "call Ana", "file taxes"}};
  ::testing::internal::CaptureStderr();
  run(2);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(notified_, (std::vector<std::string>{"Overdue: pay rent", "Overdue: call Ana", "Overdue: file taxes"}));
  EXPECT_NE(log.find("[maintenance] 0 corroborated, 3 newly overdue, 1 loops aged, 2 decayed"), std::string::npos);
  EXPECT_NE(log.find("[maintenance] overdue notification failed: no notch"), std::string::npos);
}

TEST_F(MaintenanceJobRunTest, APassThatOnlyAgedOrDecayedWritesNoLine) {
  ASSERT_TRUE(db_);
  report_ = {.corroborated = 0, .newly_overdue = 0, .loops_aged = 4, .decayed = 5, .overdue_items = {}};
  ::testing::internal::CaptureStderr();
  run(2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr().find("[maintenance]"), std::string::npos);
  EXPECT_EQ(passes_.size(), 1u);
}

}  // namespace
}  // namespace ombrix_core::maintenance_job
