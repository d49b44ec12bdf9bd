#include "ombrix_core/backup/desktop_backups.h"

#include <sys/random.h>

#include <array>
#include <chrono>
#include <cerrno>
#include <nlohmann/json.hpp>

#include "ombrix_base/monotonic_clock.h"
#include "ombrix_core/backup_retention.h"
#include "ombrix_core/daemon/db/backup.h"
#include "ombrix_core/log.h"
#include "ombrix_memory/backup/filesystem.h"
#include "ombrix_memory/backup/sleeper.h"
#include "ombrix_memory/embedded/migrations.h"
#include "ombrix_memory/hex.h"
#include "ombrix_memory/search/filtering/civil_date.h"

namespace ombrix_core::backup {
namespace {

namespace fs = std::filesystem;
using ombrix_memory::backup::BackupCoordinator;

constexpr uint32_t kSchemaVersion = ombrix_memory::embedded::migrations::kLatestVersion;

// The retention a runtime starts with, before the stored setting is read.
constexpr int64_t kInitialRetentionMs = 7 * backup_retention::kDayMs;

int64_t retention_ms(uint32_t days) { return static_cast<int64_t>(days) * backup_retention::kDayMs; }

}  // namespace

std::expected<std::string, std::string> nonce() {
  std::array<unsigned char, 12> bytes{};
  size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::string("backup_nonce"));
    }
    filled += static_cast<size_t>(got);
  }
  return ombrix_memory::lower_hex(bytes);
}

uint32_t local_day(int64_t now_ms, int32_t offset_seconds) {
  namespace filtering = ombrix_memory::search::filtering;
  const int64_t seconds = filtering::floor_div(now_ms, 1000) + offset_seconds;
  const filtering::CivilDate date = filtering::civil_from_days(filtering::floor_div(seconds, 86'400));
  const int64_t year = date.year < 0 ? 0 : date.year;
  return static_cast<uint32_t>(year * 10'000 + date.month * 100 + date.day);
}

DesktopBackups::DesktopBackups(KeyLookup key_lookup) : key_lookup_(std::move(key_lookup)) {}

void DesktopBackups::install_runtime(const fs::path& data_dir, const fs::path& live_path) {
  auto filesystem = std::make_shared<ombrix_memory::backup::RealFilesystem>();
  const fs::path backups = data_dir / "backups";
  std::expected<fs::path, std::error_code> canonical = std::unexpected(std::error_code());
  if (filesystem->ensure_private_directory(backups)) canonical = filesystem->canonicalize(backups);
  if (!canonical) {
    health_.record_failure("backup_directory", 0);
    return;
  }
  BackupCoordinator coordinator(*canonical, ombrix_memory::backup::BackupSettings{}, filesystem,
                                std::make_shared<ombrix_memory::backup::ThreadSleeper>(),
                                ombrix_base::MonotonicClock::steady(), kInitialRetentionMs);
  const fs::path settings_path = backup_retention::resolve_path(*canonical);
  coordinator.set_retention_ms(retention_ms(backup_retention::load(settings_path)));
  std::lock_guard lock(runtime_mutex_);
  runtime_.emplace(Runtime{std::move(coordinator), live_path, settings_path});
}

std::expected<Runtime, std::string> DesktopBackups::runtime() const {
  std::lock_guard lock(runtime_mutex_);
  if (!runtime_) return std::unexpected(std::string(kNotConfigured));
  return *runtime_;
}

std::expected<ombrix_memory::DbKey, std::string> DesktopBackups::live_key(const Runtime& runtime) const {
  auto store = memory_startup::classify_live_store(runtime.live_path);
  if (!store) return std::unexpected(std::string(memory_startup::failure_text(store.error())));
  auto key = key_lookup_(*store);
  if (!key) return std::unexpected(std::string(memory_startup::failure_text(key.error())));
  return std::move(*key);
}

std::expected<void, std::string> DesktopBackups::ensure_daily_snapshot(const daemon::db::Db& db, int64_t now_ms,
                                                                      int32_t offset_seconds) {
  const uint32_t today = local_day(now_ms, offset_seconds);
  if (health_.daily_snapshot_done(today, kSchemaVersion)) return {};
  const auto fail = [&](std::string code) -> std::expected<void, std::string> {
    health_.record_failure(code, now_ms);
    return std::unexpected(std::move(code));
  };
  auto runtime = this->runtime();
  if (!runtime) return fail(runtime.error());
  auto key = live_key(*runtime);
  if (!key) return fail(key.error());
  auto token = nonce();
  if (!token) return fail(token.error());

  const BackupCoordinator& coordinator = runtime->coordinator;
  if (auto verified = coordinator.list_verified_snapshots(*key)) {
    for (const auto& record : *verified) {
      if (local_day(record.timestamp_ms, offset_seconds) != today || record.schema_version != kSchemaVersion) continue;
      const ombrix_memory::backup::PublishedSnapshot adopted{
          .record = record,
          .generations = verified->size(),
          .rotation_pending = coordinator.rotation_pending(*verified, now_ms)};
      health_.record_success(adopted, record.timestamp_ms, today, 0);
      return {};
    }
  }

  const auto& monotonic = *ombrix_base::MonotonicClock::steady();
  const auto started = monotonic.now();
  auto published = daemon::db::backup::create_verified_backup(db, *key, coordinator, now_ms, *token);
  if (!published) return fail(std::string(daemon::db::backup::to_string(published.error())));
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(monotonic.now() - started);
  health_.record_success(*published, now_ms, today, static_cast<uint64_t>(elapsed.count()));
  return {};
}

std::expected<ombrix_memory::backup::PruneReport, std::string> DesktopBackups::prune_expired(int64_t now_ms) {
  auto runtime = this->runtime();
  if (!runtime) return std::unexpected(runtime.error());
  runtime->coordinator.set_retention_ms(retention_ms(backup_retention::load(runtime->settings_path)));
  auto key = live_key(*runtime);
  if (!key) return std::unexpected(key.error());
  auto report = runtime->coordinator.prune_expired(*key, now_ms);
  if (!report) return std::unexpected(std::string(ombrix_memory::backup::to_string(report.error())));
  health_.set_generations(report->remaining);
  return *report;
}

std::expected<nlohmann::json, std::string> DesktopBackups::retention_get() {
  auto runtime = this->runtime();
  if (!runtime) return std::unexpected(runtime.error());
  const uint32_t days = backup_retention::load(runtime->settings_path);
  runtime->coordinator.set_retention_ms(retention_ms(days));
  return retention_status(runtime->coordinator.dir(), days);
}

std::expected<nlohmann::json, std::string> DesktopBackups::retention_set(uint64_t days, int64_t now_ms) {
  if (auto refused = backup_retention::range_error(days)) return std::unexpected(*refused);
  auto runtime = this->runtime();
  if (!runtime) return std::unexpected(runtime.error());
  const auto in_range = static_cast<uint32_t>(days);
  if (auto saved = backup_retention::save(runtime->settings_path, in_range); !saved) {
    return std::unexpected(saved.error());
  }
  runtime->coordinator.set_retention_ms(retention_ms(in_range));
  if (auto swept = prune_expired(now_ms); !swept) {
    log::line("[backup] retention saved; immediate prune deferred: " + swept.error());
  }
  return retention_status(runtime->coordinator.dir(), in_range);
}

std::expected<void, std::string> DesktopBackups::open_folder(const std::function<bool(const fs::path&)>& open) const {
  auto runtime = this->runtime();
  if (!runtime) return std::unexpected(runtime.error());
  if (!open(runtime->coordinator.dir())) return std::unexpected(std::string("open_folder"));
  return {};
}

nlohmann::json retention_status(const fs::path& folder, uint32_t days) {
  auto times = ombrix_memory::backup::published_snapshot_times(folder);
  if (!times) return backup_retention::status_json(days, std::nullopt);
  return backup_retention::status_json(days, std::span<const int64_t>(*times));
}

}  // namespace ombrix_core::backup
