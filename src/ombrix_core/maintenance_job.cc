#include "ombrix_core/maintenance_job.h"

#include <limits>

#include <fmt/format.h>

#include "ombrix_core/daemon/db/maintenance.h"
#include "ombrix_core/log.h"

namespace ombrix_core::maintenance_job {
namespace {

constexpr uint64_t kHourMs = 3'600'000;

int64_t saturating_sub(int64_t a, int64_t b) {
  int64_t difference = 0;
  if (!__builtin_sub_overflow(a, b, &difference)) return difference;
  return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

void report(const MaintenanceReport& done) {
  if (done.corroborated == 0 && done.newly_overdue == 0) return;
  log::line(fmt::format("[maintenance] {} corroborated, {} newly overdue, {} loops aged, {} decayed",
                        done.corroborated, done.newly_overdue, done.loops_aged, done.decayed));
}

}  // namespace

bool hourly_due(int64_t now_ms, int64_t review_finished_ms) {
  // A stamp in the future makes the difference negative, which as an unsigned
  // number is huge: the work is due then too.
  return static_cast<uint64_t>(saturating_sub(now_ms, review_finished_ms)) > kHourMs - 1;
}

void run_maintenance_job(const daemon::db::Db& db, std::atomic<bool>& dream_running, const Hooks& hooks,
                         const StoppableSleep& sleep, std::stop_token stop) {
  if (!sleep(kFirstDelay, stop)) return;
  const daemon::db::Db notifier = db;
  for (;;) {
    const int64_t now = db.now_ms();
    if (dream_running.exchange(true, std::memory_order_acquire)) {
      if (!sleep(kDreamWait, stop)) return;
      continue;
    }
    const bool due = hourly_due(now, daemon::db::maintenance::review_drain_ms(db).load());
    const MaintenanceReport done = hooks.local_maintenance(db, now, kHorizonMs, due);
    dream_running.store(false, std::memory_order_release);
    report(done);
    for (const std::string& item : done.overdue_items) {
      if (auto shown = hooks.notify(notifier, "Overdue: " + item); !shown) {
        log::line("[maintenance] overdue notification failed: " + shown.error());
      }
    }
    if (!sleep(kInterval, stop)) return;
  }
}

}  // namespace ombrix_core::maintenance_job
