#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "ombrix_base/monotonic_clock.h"
#include "ombrix_core/daemon/db.h"
#include "ombrix_memory/screen_frames/test_fixture.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/temp_dir.h"

// A handle over a migrated memory whose events and frames the tests write
// with plain SQL or the store, at a wall-clock time the test sets.
namespace ombrix_core::daemon::db::screen_frames::testing_support {

using ombrix_memory::screen_frames::testing_support::TestFrame;

inline constexpr int64_t kDayMs = 86'400'000;
inline constexpr int64_t kNow = 400 * kDayMs + 12 * 3'600'000;  // noon UTC

class FrameHandleTest : public ombrix_memory::screen_frames::testing_support::FrameMemory {
 protected:
  explicit FrameHandleTest(
      std::shared_ptr<const ombrix_base::MonotonicClock> monotonic = ombrix_base::MonotonicClock::steady())
      : handle_(Db::create(ombrix_memory::testing::open_encrypted(memory_.path()), [this] { return now_.load(); },
                           std::move(monotonic))) {}

  // A handle whose recall reader reads another, empty memory: every read sent to it fails.
  Db with_broken_recall_reader() {
    return Db(handle_).with_recall_read_connection(ombrix_memory::testing::open_encrypted(other_.path() / "empty.db"));
  }

  uint64_t faults() const { return handle_.health().faults_total(); }

  std::atomic<int64_t> now_{kNow};
  ombrix_memory::testing::TempDir other_;
  Db handle_;
};

}  // namespace ombrix_core::daemon::db::screen_frames::testing_support
