#include "ombrix_core/daemon/db/capture/status.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "ombrix_core/daemon/db.h"
#include "ombrix_core/local_time.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_core::daemon::db::capture {
namespace {

class CaptureStatusTest : public ::testing::Test {
 protected:
  ombrix_memory::testing::TempDir dir_;
  // A handle clock far from the wall clock, to tell the two apart.
  Db handle_ = Db::create(ombrix_memory::testing::open_encrypted(dir_.path() / "memory.db"), [] { return int64_t{7}; });
};

TEST_F(CaptureStatusTest, EmptyUntilTheFirstReportThenTheLatestReportWithItsWallClockTime) {
  EXPECT_EQ(capture_status(handle_), std::nullopt);

  const auto before = static_cast<uint64_t>(local_time::wall_clock_ms());
  set_capture_paused_url(handle_, true);
  set_capture_paused_url(handle_, false);
  const auto after = static_cast<uint64_t>(local_time::wall_clock_ms());

  Db copy = handle_;
  auto status = capture_status(copy);
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->paused_url);
  EXPECT_GE(status->reported_at_ms, before);
  EXPECT_LE(status->reported_at_ms, after);
  EXPECT_EQ(handle_.health().faults_total(), 0u);
}

TEST_F(CaptureStatusTest, APoisonedCellIsNeitherWrittenNorRead) {
  set_capture_paused_url(handle_, true);
  try {
    auto cell = capture_status_cell(handle_).lock();
    throw std::runtime_error("the poller died while reporting");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(capture_status(handle_), std::nullopt);
  set_capture_paused_url(handle_, false);
  auto cell = capture_status_cell(handle_).lock();
  ASSERT_TRUE(cell.get());
  EXPECT_TRUE(cell.get()->paused_url) << "the report before the failure stands";
}

}  // namespace
}  // namespace ombrix_core::daemon::db::capture
