#include "ombrix_core/backup/retention_job.h"

#include <gtest/gtest.h>

#include <vector>

#include "ombrix_core/backup/desktop_backups.h"

namespace ombrix_core::backup {
namespace {

using std::chrono::seconds;
using ombrix_memory::backup::PruneReport;

TEST(RetentionJobTest, BacksOffWhileCopiesCannotBeVerifiedAndReturnsAfterACleanSweep) {
  const PruneReport inconclusive{.removed = 0, .failed = 0, .unverified_kept = 1, .remaining = 2};
  seconds delay = kSweepInterval;
  std::vector<seconds> delays;
  for (int i = 0; i < 6; ++i) {
    delay = next_sweep_delay(delay, inconclusive);
    delays.push_back(delay);
  }
  EXPECT_EQ(delays, (std::vector<seconds>{seconds(3600), seconds(7200), seconds(14400), seconds(28800),
                                          seconds(57600), seconds(86400)}));
  EXPECT_EQ(next_sweep_delay(seconds(86400), inconclusive), seconds(86400));
  EXPECT_EQ(next_sweep_delay(delay, PruneReport{.removed = 1, .failed = 2}), kSweepInterval);
  EXPECT_EQ(next_sweep_delay(delay, std::unexpected(std::string("backup_not_configured"))), kSweepInterval);
}

TEST(RetentionJobTest, SweepsAtOnceThenAfterEachDelayUntilStopped) {
  DesktopBackups backups([](memory_startup::LiveStore) {
    return std::expected<ombrix_memory::DbKey, memory_startup::DatabaseStartupFailure>(
        std::unexpect, memory_startup::DatabaseStartupFailure::KeyUnavailable);
  });
  std::stop_source stop;
  std::vector<seconds> slept;
  int clock_reads = 0;
  run_retention_job(
      backups, [&] { return ++clock_reads; },
      [&](seconds delay, std::stop_token) {
        slept.push_back(delay);
        if (slept.size() == 3) stop.request_stop();
        return !stop.stop_requested();
      },
      stop.get_token());
  EXPECT_EQ(clock_reads, 3);
  EXPECT_EQ(slept, (std::vector<seconds>(3, kSweepInterval)));
}

}  // namespace
}  // namespace ombrix_core::backup
