#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <stop_token>
#include <string>

#include "ombrix_core/stoppable_sleep.h"
#include "ombrix_memory/backup/coordinator.h"

namespace ombrix_core::backup {

class DesktopBackups;

inline constexpr std::chrono::seconds kSweepInterval{1800};

// The wait before the next sweep, given the wait before this one and what this
// sweep did; logs what the user should know. A sweep that kept copies it could
// not verify backs off (doubling, up to a day); any other outcome returns to the interval.
std::chrono::seconds next_sweep_delay(std::chrono::seconds delay,
                                      const std::expected<ombrix_memory::backup::PruneReport, std::string>& outcome);

// The retention thread's body: a sweep at once, then one after every delay,
// until `stop` is requested.
void run_retention_job(DesktopBackups& backups, const std::function<int64_t()>& wall_clock_ms,
                       const StoppableSleep& sleep, std::stop_token stop);

}  // namespace ombrix_core::backup
