#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "ombrix_memory/backup/coordinator.h"

// What the desktop shows about its backups: the outcome of the last attempt,
// kept for the life of the process.
namespace ombrix_core::backup {

enum class BackupStatus : uint8_t { Healthy = 0, Stale = 1, Failed = 2, RecoveryRequired = 3 };

// "healthy", "stale", "failed", "recovery_required".
std::string_view status_text(BackupStatus status);

struct HealthView {
  BackupStatus status = BackupStatus::Stale;
  std::optional<std::string> failure;
  std::optional<int64_t> last_success_ms;
  std::optional<int64_t> last_failure_ms;
  std::optional<uint64_t> duration_ms;
  uint64_t generations = 0;
  bool rotation_pending = false;

  bool operator==(const HealthView&) const = default;
};

// The backup health record. Writers take its lock only to write results, never
// around a snapshot or a sweep.
class BackupHealth {
 public:
  // Status failed with `code` at `time_ms`; the success fields stay.
  void record_failure(std::string_view code, int64_t time_ms);
  // The daily snapshot of local day `day` (yyyymmdd): status healthy.
  void record_success(const ombrix_memory::backup::PublishedSnapshot& snapshot, int64_t time_ms, uint32_t day,
                      uint64_t duration_ms);
  // The copy taken before opening the memory: a success, but not the day's
  // snapshot, so the status stays stale.
  void record_startup_snapshot(const ombrix_memory::backup::PublishedSnapshot& snapshot, int64_t time_ms,
                               uint64_t duration_ms);
  // The memory could not be opened and needs the user's recovery.
  void record_recovery_required();
  // After a retention sweep: the snapshots left.
  void set_generations(uint64_t generations);
  // Whether today's snapshot at `schema_version` was recorded as a success.
  bool daily_snapshot_done(uint32_t day, uint32_t schema_version) const;

  HealthView view() const;

 private:
  // A published snapshot as the record shows it; `success_day` is the local day it counts for, if any.
  void record_published(const ombrix_memory::backup::PublishedSnapshot& snapshot, int64_t time_ms,
                        uint64_t duration_ms, BackupStatus status, std::optional<uint32_t> success_day);
  mutable std::mutex mutex_;
  HealthView view_;
  std::optional<uint32_t> success_day_;
  std::optional<uint32_t> last_schema_version_;
};

// The `backup_health` answer: "status", "failure", "last_success_ms",
// "last_failure_ms", "duration_ms", "generations", "rotation_pending".
nlohmann::ordered_json health_document(const HealthView& view);

}  // namespace ombrix_core::backup
