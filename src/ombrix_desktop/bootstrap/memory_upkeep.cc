#include "ombrix_desktop/bootstrap/memory_upkeep.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "ombrix_core/backup/retention_job.h"
#include "ombrix_core/log.h"

namespace ombrix_desktop::bootstrap {

namespace {

void spawn_or_die(ServiceThreads& threads, ServiceThreads::Body body) {
  if (threads.spawn(std::move(body))) return;
  ombrix_core::log::line("failed to spawn thread");
  std::abort();
}

// The owners whose part the maintenance job still lacks.
std::vector<std::string_view> missing_for_maintenance(const MemoryUpkeep& upkeep) {
  std::vector<std::string_view> missing;
  if (!upkeep.maintenance.local_maintenance) missing.emplace_back("database facade core (local maintenance pass)");
  if (!upkeep.dream_running) missing.emplace_back("dream driver and daily summaries (dream runs' flag)");
  return missing;
}

}  // namespace

void set_memory_upkeep(MemoryServiceHooks& services, MemoryUpkeep given) {
  if (!given.maintenance.notify) {
    given.maintenance.notify = [](const Db&, const std::string&) -> std::expected<void, std::string> {
      return std::unexpected(std::string("notch actions not built yet"));
    };
  }
  const auto upkeep = std::make_shared<const MemoryUpkeep>(std::move(given));
  services["backup retention job"] = [upkeep](const Db& db, ServiceThreads& threads) {
    spawn_or_die(threads, [upkeep, db](std::stop_token stop) mutable {
      {
        // The copy of the handle is only for the snapshot: the sweep works on the files.
        const Db snapshot_db = std::move(db);
        const int64_t now = upkeep->wall_clock_ms();
        // A failure is in the backup health record, which the interface shows.
        static_cast<void>(upkeep->backups->ensure_daily_snapshot(snapshot_db, now, upkeep->gmt_offset_secs(now)));
      }
      ombrix_core::backup::run_retention_job(*upkeep->backups, upkeep->wall_clock_ms, upkeep->sleep, stop);
    });
  };
  services["maintenance job"] = [upkeep](const Db& db, ServiceThreads& threads) {
    if (const auto missing = missing_for_maintenance(*upkeep); !missing.empty()) {
      ombrix_core::log::line(
          fmt::format("[startup] not built yet: {} — maintenance job not started", fmt::join(missing, ", ")));
      return;
    }
    spawn_or_die(threads, [upkeep, db](std::stop_token stop) {
      ombrix_core::maintenance_job::run_maintenance_job(db, *upkeep->dream_running, upkeep->maintenance,
                                                        upkeep->sleep, stop);
    });
  };
}

}  // namespace ombrix_desktop::bootstrap
