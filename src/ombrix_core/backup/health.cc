#include "ombrix_core/backup/health.h"

#include <array>
#include <nlohmann/json.hpp>

namespace ombrix_core::backup {
namespace {

template <class T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
  if (!value) return nullptr;
  return *value;
}

}  // namespace

std::string_view status_text(BackupStatus status) {
  constexpr std::array<std::string_view, 4> kTexts{"healthy", "stale", "failed", "recovery_required"};
  return kTexts.at(static_cast<size_t>(status));
}

void BackupHealth::record_failure(std::string_view code, int64_t time_ms) {
  std::lock_guard lock(mutex_);
  view_.status = BackupStatus::Failed;
  view_.failure = std::string(code);
  view_.last_failure_ms = time_ms;
}

void BackupHealth::record_success(const ombrix_memory::backup::PublishedSnapshot& snapshot, int64_t time_ms,
                                  uint32_t day, uint64_t duration_ms) {
  record_published(snapshot, time_ms, duration_ms, BackupStatus::Healthy, day);
}

void BackupHealth::record_startup_snapshot(const ombrix_memory::backup::PublishedSnapshot& snapshot, int64_t time_ms,
                                           uint64_t duration_ms) {
  record_published(snapshot, time_ms, duration_ms, BackupStatus::Stale, std::nullopt);
}

void BackupHealth::record_published(const ombrix_memory::backup::PublishedSnapshot& snapshot, int64_t time_ms,
                                    uint64_t duration_ms, BackupStatus status, std::optional<uint32_t> success_day) {
  std::lock_guard lock(mutex_);
  view_.status = status;
  view_.failure.reset();
  view_.last_success_ms = time_ms;
  view_.duration_ms = duration_ms;
  view_.generations = snapshot.generations;
  view_.rotation_pending = snapshot.rotation_pending;
  success_day_ = success_day;
  last_schema_version_ = snapshot.record.schema_version;
}

void BackupHealth::record_recovery_required() {
  std::lock_guard lock(mutex_);
  view_.status = BackupStatus::RecoveryRequired;
  view_.failure = "recovery_required";
}

void BackupHealth::set_generations(uint64_t generations) {
  std::lock_guard lock(mutex_);
  view_.generations = generations;
}

bool BackupHealth::daily_snapshot_done(uint32_t day, uint32_t schema_version) const {
  std::lock_guard lock(mutex_);
  return view_.status == BackupStatus::Healthy && success_day_ == day && last_schema_version_ == schema_version;
}

HealthView BackupHealth::view() const {
  std::lock_guard lock(mutex_);
  return view_;
}

nlohmann::ordered_json health_document(const HealthView& view) {
  nlohmann::ordered_json document;
  document["status"] = status_text(view.status);
  document["failure"] = or_null(view.failure);
  document["last_success_ms"] = or_null(view.last_success_ms);
  document["last_failure_ms"] = or_null(view.last_failure_ms);
  document["duration_ms"] = or_null(view.duration_ms);
  document["generations"] = view.generations;
  document["rotation_pending"] = view.rotation_pending;
  return document;
}

}  // namespace ombrix_core::backup
