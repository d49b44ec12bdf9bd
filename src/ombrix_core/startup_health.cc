#include "ombrix_core/startup_health.h"

#include <array>
#include <mutex>
#include <utility>
#include <nlohmann/json.hpp>

#include "ombrix_base/sync_point.h"

namespace ombrix_core::startup_health {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kStagePoints{{
    {kUnlocking, "startup_health.stage:unlocking"},
    {kChecking, "startup_health.stage:checking"},
    {kEncrypting, "startup_health.stage:encrypting"},
    {kBackingUp, "startup_health.stage:backing_up"},
    {kUpdating, "startup_health.stage:updating"},
    {kOpening, "startup_health.stage:opening"},
}};

std::mutex record_mutex;
Record the_record;

template <class T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
  if (!value) return nullptr;
  return *value;
}

}  // namespace

void set_memory_stage(std::string_view stage) {
  {
    std::lock_guard lock(record_mutex);
    the_record.stage = stage;
  }
  // Each stage passes a point of its own, so a test can follow the sequence.
  for (const auto& [text, point] : kStagePoints) {
    if (stage == text) OMBRIX_SYNC_POINT(point);
  }
}

void set_memory_db_error(memory_startup::DatabaseStartupFailure failure) {
  std::lock_guard lock(record_mutex);
  the_record.memory_db_error = memory_startup::failure_text(failure);
}

Record record() {
  std::lock_guard lock(record_mutex);
  return the_record;
}

std::string_view missing_memory_reason() {
  return record().memory_db_error ? "memory_unavailable" : "memory_starting";
}

std::expected<daemon::db::Db, std::string> memory(const std::optional<daemon::db::Db>& registered) {
  if (registered) return *registered;
  return std::unexpected(std::string(missing_memory_reason()));
}

nlohmann::ordered_json startup_health(const Sources& sources) {
  const Record current = record();
  std::optional<memory_health::FaultKind> fault_kind;
  uint64_t faults_total = 0;
  bool writes_failing = false;
  if (const std::optional<daemon::db::Db> db = sources.registered_db()) {
    const memory_health::MemoryHealth& health = db->health();
    fault_kind = health.last_fault_kind();
    faults_total = health.faults_total();
    writes_failing = health.writes_failing();
  }
  const backup::HealthView backups = sources.backup_health->view();
  const bool trusted = sources.accessibility_trusted();
  const bool onboarded = sources.onboarding_complete();

  std::optional<std::string_view> fault;
  if (fault_kind == memory_health::FaultKind::Lock) fault = "lock_poisoned";
  if (fault_kind == memory_health::FaultKind::Failed) fault = "query";

  nlohmann::ordered_json answer;
  answer["memory_ready"] = sources.registered_db().has_value();
  answer["memory_db_error"] = or_null(current.memory_db_error);
  answer["memory_stage"] = or_null(current.stage);
  answer["backup_status"] = backup::status_text(backups.status);
  answer["backup_failure"] = or_null(backups.failure);
  answer["backup_last_success_ms"] = or_null(backups.last_success_ms);
  answer["backup_last_failure_ms"] = or_null(backups.last_failure_ms);
  answer["backup_duration_ms"] = or_null(backups.duration_ms);
  answer["backup_generations"] = backups.generations;
  answer["backup_rotation_pending"] = backups.rotation_pending;
  answer["accessibility"] = trusted;
  answer["accessibility_degraded"] = onboarded && !trusted;
  answer["memory_degraded"] = fault.has_value();
  answer["memory_fault"] = or_null(fault);
  answer["memory_faults_total"] = faults_total;
  answer["memory_writes_failing"] = writes_failing;
  return answer;
}

std::expected<void, std::string> retry_startup(const std::function<void()>& relaunch) {
  if (!record().memory_db_error) return std::unexpected(std::string("No startup recovery is needed."));
  relaunch();
  return {};
}

}  // namespace ombrix_core::startup_health
