#include "ombrix_core/backup/retention_job.h"

#include <algorithm>

#include <fmt/format.h>

#include "ombrix_core/backup/desktop_backups.h"
#include "ombrix_core/log.h"

namespace ombrix_core::backup {

std::chrono::seconds next_sweep_delay(std::chrono::seconds delay,
                                      const std::expected<ombrix_memory::backup::PruneReport, std::string>& outcome) {
  if (!outcome) {
    log::line("[backup] retention sweep skipped: " + outcome.error());
    return kSweepInterval;
  }
  if (outcome->failed != 0) {
    log::line(fmt::format("[backup] retention sweep: {} removed, {} could not be removed (retrying)", outcome->removed,
                          outcome->failed));
  }
  if (outcome->unverified_kept == 0) return kSweepInterval;
  log::line("[backup] extra recovery copies kept because verification was inconclusive; backing off");
  return 2 * std::min(delay, std::chrono::seconds(43'200));
}

void run_retention_job(DesktopBackups& backups, const std::function<int64_t()>& wall_clock_ms,
                       const StoppableSleep& sleep, std::stop_token stop) {
  std::chrono::seconds delay = kSweepInterval;
  do {
    delay = next_sweep_delay(delay, backups.prune_expired(wall_clock_ms()));
  } while (sleep(delay, stop));
}

}  // namespace ombrix_core::backup
