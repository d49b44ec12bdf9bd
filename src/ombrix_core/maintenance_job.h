#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "ombrix_core/daemon/db.h"
#include "ombrix_core/stoppable_sleep.h"

// The desktop's hourly local maintenance pass (corroborating, ageing and
// decaying memory state, finding what just became overdue), kept apart from
// dream runs by their shared running flag, with a notification per newly
// overdue item.
namespace ombrix_core::maintenance_job {

inline constexpr std::chrono::seconds kFirstDelay{30};
inline constexpr std::chrono::seconds kDreamWait{60};
inline constexpr std::chrono::seconds kInterval{3600};
inline constexpr int64_t kHorizonMs = 2'592'000'000;  // 30 days

struct MaintenanceReport {
  uint64_t corroborated = 0;
  uint64_t newly_overdue = 0;
  uint64_t loops_aged = 0;
  uint64_t decayed = 0;
  std::vector<std::string> overdue_items;  // the text of each newly overdue item
};

// What the job calls of other owners.
struct Hooks {
  // The database facade's local maintenance pass (now, horizon, hourly work due).
  std::function<MaintenanceReport(const daemon::db::Db& db, int64_t now_ms, int64_t horizon_ms, bool hourly_due)>
      local_maintenance;
  // The notch action executor's show-notification action; the error text when it fails.
  std::function<std::expected<void, std::string>(const daemon::db::Db& db, const std::string& text)> notify;
};

// Whether the hourly work is due: at least an hour since the hourly review
// last finished, a stamp in the future, or none yet (the lowest value).
bool hourly_due(int64_t now_ms, int64_t review_finished_ms);

// The job's body: a pass 30 s after start and then an hour after each pass
// and its notifications, waiting a minute at a time while a dream run holds
// `dream_running`; until `stop` is requested.
void run_maintenance_job(const daemon::db::Db& db, std::atomic<bool>& dream_running, const Hooks& hooks,
                         const StoppableSleep& sleep, std::stop_token stop);

}  // namespace ombrix_core::maintenance_job
