#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ombrix_base/testing/manual_clock.h"
#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/db/hot/keeper.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_core::daemon::db::capture {

// Mid-January, noon UTC: the same local day for at least eleven hours either
// side in every time zone, and no daylight-saving change within a day of it.
inline constexpr int64_t kNoon = 1'768'478'400'000;  // 2026-01-15T12:00:00Z
inline constexpr int64_t kDayMs = 86'400'000;

// A migrated memory with a handle on it whose clock the test sets, and a
// second connection (db_) for arranging rows and looking at them.
class CaptureMemoryTest : public ombrix_memory::testing::MigratedMemoryTest {
 protected:
  int64_t count(std::string_view where = "1") {
    return ombrix_memory::testing::scalar_int(db_, "SELECT count(*) FROM event_log WHERE " + std::string(where));
  }
  int64_t column(std::string_view column, int64_t id) {
    return ombrix_memory::testing::scalar_int(db_, "SELECT " + std::string(column) + " FROM event_log WHERE id = ?1",
                                              id);
  }
  // The hot layer's copy of an event, if it holds one.
  std::optional<ombrix_memory::hot::HotEvent> hot_copy(int64_t id) {
    auto layer = hot::keeper(handle_).layer().lock();
    for (size_t i = 0; i < layer.get().size(); ++i) {
      const auto* event = layer.get().entry(i);
      if (event != nullptr && event->id == id) return *event;
    }
    return std::nullopt;
  }
  // Refuses every write of that kind to event_log, as a constraint would.
  void refuse(std::string_view what) {
    ombrix_memory::testing::run(db_, "CREATE TRIGGER refuse_capture BEFORE " + std::string(what) +
                                         " ON event_log BEGIN SELECT RAISE(ABORT, 'refused'); END");
  }

  std::atomic<int64_t> now_{kNoon};
  // A manual monotonic clock: tests compare the whole log, which a slow-hold line on a loaded machine would break.
  Db handle_ = Db::create(ombrix_memory::testing::open_encrypted(memory_.path()), [this] { return now_.load(); },
                          std::make_shared<ombrix_base::testing::ManualClock>());
};

}  // namespace ombrix_core::daemon::db::capture
