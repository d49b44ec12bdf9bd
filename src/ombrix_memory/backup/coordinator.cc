#include "ombrix_memory/backup/coordinator.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

#include "ombrix_base/sync_point.h"
#include "ombrix_memory/backup/internal/shared.h"
#include "ombrix_memory/backup/verify.h"
#include "ombrix_memory/connection_setup.h"
#include "ombrix_memory/embedded/migrations.h"
#include "ombrix_memory/sqlite/online_backup.h"
#include "ombrix_memory/vector.h"

namespace ombrix_memory::backup {
namespace {

namespace fs = std::filesystem;
using Duration = ombrix_base::MonotonicClock::Duration;

// The schema version this program migrates the memory to.
constexpr uint32_t kSchemaVersion = embedded::migrations::kLatestVersion;

bool valid_token(std::string_view token) {
  return !token.empty() && std::ranges::all_of(token, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}

bool is_busy(const sqlite::SqliteError& error) {
  return error.kind() == sqlite::SqliteErrorKind::Failure && (error.primary_code() == 5 || error.primary_code() == 6);
}

uint64_t generation_of(const fs::path& path) {
  const auto name = classify_entry(path);
  return name ? name->generation : 0;
}

bool contains(const std::vector<fs::path>& paths, const fs::path& path) {
  return std::ranges::find(paths, path) != paths.end();
}

// The reserved file opened read-write and keyed. No create flag: the file
// exists, and nothing else may be made in its place.
std::optional<sqlite::Connection> open_keyed(const fs::path& path, const DbKey& key) {
  auto connection = sqlite::Connection::open(path, sqlite::kOpenReadWrite | sqlite::kOpenNoFollow);
  if (!connection || !apply_key(*connection, key)) return std::nullopt;
  // Proves the key took; every page copied in later is encrypted under it.
  const auto read = connection->query_row("SELECT count(*) FROM sqlite_schema",
                                          [](const sqlite::Statement& row) { return row.column_int64(0); });
  if (!read) return std::nullopt;
  return std::move(*connection);
}

}  // namespace

BackupCoordinator::BackupCoordinator(fs::path dir, BackupSettings settings, std::shared_ptr<BackupFilesystem> fs,
                                     std::shared_ptr<BackupSleeper> sleeper,
                                     std::shared_ptr<const ombrix_base::MonotonicClock> clock, int64_t retention_ms)
    : shared_(std::make_shared<Shared>()) {
  shared_->dir = std::move(dir);
  shared_->settings = settings;
  shared_->fs = std::move(fs);
  shared_->sleeper = std::move(sleeper);
  shared_->clock = std::move(clock);
  shared_->retention_ms.store(retention_ms);
}

const fs::path& BackupCoordinator::dir() const { return shared_->dir; }

int64_t BackupCoordinator::retention_ms() const { return shared_->retention_ms.load(); }

void BackupCoordinator::set_retention_ms(int64_t retention_ms) const { shared_->retention_ms.store(retention_ms); }

std::expected<PreparedSnapshot, BackupError> BackupCoordinator::prepare_snapshot(const DbKey& key, int64_t timestamp_ms,
                                                                                 std::string_view token) const {
  if (!valid_token(token)) return std::unexpected(BackupError::Copy);
  BackupFilesystem& files = *shared_->fs;
  const std::string stem = "backup-" + std::to_string(timestamp_ms) + "-" + std::string(token);
  const fs::path temporary = shared_->dir / ("." + stem + ".tmp");
  const fs::path final_path = shared_->dir / (stem + ".db");

  if (!files.reserve_private_file(temporary)) return std::unexpected(BackupError::Copy);
  // Whatever sits at the name now must still be the private file just made:
  // a second link would let someone else read the snapshot.
  const auto metadata = files.metadata(temporary);
  if (!metadata || metadata->type != FileType::Regular || (metadata->permissions & 077) != 0 ||
      metadata->hard_links != 1) {
    (void)files.remove_file(temporary);
    return std::unexpected(BackupError::Permission);
  }

  vector::register_extension();
  auto keyed = open_keyed(temporary, key);
  if (!keyed) {
    (void)files.remove_file(temporary);
    return std::unexpected(BackupError::Copy);
  }
  return PreparedSnapshot{.temporary_path = temporary,
                          .final_path = final_path,
                          .started = shared_->clock->now(),
                          .connection = std::move(*keyed),
                          .timestamp_ms = timestamp_ms,
                          .wipe_epoch = shared_->wipe_epoch.load()};
}

std::expected<PendingSnapshot, BackupError> BackupCoordinator::copy_prepared_to_closed(
    sqlite::Connection& source, PreparedSnapshot prepared) const {
  const BackupSettings& settings = shared_->settings;
  const auto out_of_time = [&] {
    // A reading before the start (a clock that cannot be subtracted) counts as no time spent.
    const Duration elapsed = std::max(shared_->clock->now() - prepared.started, Duration::zero());
    return elapsed >= settings.copy_deadline;
  };

  const auto copied = [&]() -> std::expected<void, BackupError> {
    if (out_of_time()) return std::unexpected(BackupError::Deadline);
    auto backup = sqlite::OnlineBackup::start(prepared.connection, source);
    if (!backup) return std::unexpected(BackupError::Copy);
    uint32_t pauses = 0;
    for (;;) {
      OMBRIX_SYNC_POINT("backup.copy:step");
      if (out_of_time()) return std::unexpected(BackupError::Deadline);
      const auto progress = backup->step(settings.pages_per_step);
      if (progress) {
        if (*progress == sqlite::OnlineBackup::Progress::Done) break;
        continue;
      }
      if (!is_busy(progress.error())) return std::unexpected(BackupError::Copy);
      if (pauses >= settings.busy_retries) return std::unexpected(BackupError::Deadline);
      ++pauses;
      shared_->sleeper->sleep(settings.busy_pause);
    }
    if (!std::move(*backup).finish()) return std::unexpected(BackupError::Copy);
    // The copied header still names the live memory's write-ahead log. Back in
    // rollback mode the snapshot is one self-contained file, and a read-only
    // verification leaves no log files beside it.
    const auto mode = prepared.connection.query_row("PRAGMA journal_mode = DELETE",
                                                    [](const sqlite::Statement& row) { return row.column_text(0); });
    if (!mode || *mode != "delete") return std::unexpected(BackupError::Copy);
    return {};
  }();

  // The connection is closed before the file can go, copy or no copy.
  const auto closed = std::move(prepared.connection).close_checked();
  if (!copied || !closed) {
    (void)shared_->fs->remove_file(prepared.temporary_path);
    return std::unexpected(copied ? BackupError::Copy : copied.error());
  }
  return PendingSnapshot{.temporary_path = std::move(prepared.temporary_path),
                         .final_path = std::move(prepared.final_path),
                         .timestamp_ms = prepared.timestamp_ms,
                         .wipe_epoch = prepared.wipe_epoch};
}

std::expected<PublishedSnapshot, BackupError> BackupCoordinator::publish(const DbKey& key, PendingSnapshot pending,
                                                                         bool rotate) const {
  std::lock_guard operation(shared_->operation_lock);
  return publish_guarded(key, pending, rotate);
}

std::expected<PublishedSnapshot, BackupError> BackupCoordinator::publish_guarded(const DbKey& key,
                                                                                 const PendingSnapshot& pending,
                                                                                 bool rotate) const {
  BackupFilesystem& files = *shared_->fs;
  if (pending.wipe_epoch != shared_->wipe_epoch.load()) {
    (void)files.remove_file(pending.temporary_path);
    return std::unexpected(BackupError::Publish);
  }

  if (const auto planned = classify_entry(pending.final_path); planned && planned->migration_target) {
    const auto existing = existing_pre_migration_in(key, *planned->migration_target, pending.timestamp_ms);
    if (!existing) return std::unexpected(existing.error());
    if (const auto* baseline = std::get_if<PublishedSnapshot>(&*existing)) {
      (void)files.remove_file(pending.temporary_path);
      return *baseline;
    }
    // A baseline just set aside stays, with the snapshots before it, for recovery.
    if (std::holds_alternative<BaselineSetAside>(*existing)) rotate = false;
  }

  if (!files.sync_file(pending.temporary_path)) return std::unexpected(BackupError::Publish);
  // A copy that fails stays under its temporary name for the retention sweep.
  const SnapshotVerdict verdict = verify_snapshot_classified(files, pending.temporary_path, key);
  const auto* verified = verdict.verified();
  if (verified == nullptr) return std::unexpected(verdict.failed()->code);
  OMBRIX_SYNC_POINT("backup.publish:verified");

  const auto listed = OMBRIX_TRY(scan_published());
  uint64_t highest = 0;
  for (const BackupRecord& record : listed) highest = std::max(highest, generation_of(record.path));
  if (highest == std::numeric_limits<uint64_t>::max()) return std::unexpected(BackupError::Publish);
  const uint64_t generation = highest + 1;

  const fs::path planned_name = pending.final_path.filename();
  const auto stem = classify_entry(planned_name) ? std::optional(planned_name.stem().native()) : std::nullopt;
  if (!stem) return std::unexpected(BackupError::Publish);
  const fs::path published = shared_->dir / (*stem + "G" + std::to_string(generation) + ".db");

  if (!files.rename(pending.temporary_path, published)) return std::unexpected(BackupError::Publish);
  {
    std::lock_guard unsynced(shared_->unsynced_lock);
    if (!files.sync_directory(shared_->dir)) {
      // On disk but not yet durable: listings skip it and sweeps keep it until a flush succeeds.
      shared_->unsynced.insert(published);
      return std::unexpected(BackupError::Publish);
    }
    // This flush made every earlier rename in the folder durable too.
    shared_->unsynced.clear();
  }

  const BackupRecord record{
      .path = published, .schema_version = verified->schema_version, .timestamp_ms = pending.timestamp_ms};
  auto records = scan_published();
  if (!records)
    return PublishedSnapshot{.record = record, .generations = count_candidate_finals(), .rotation_pending = true};
  if (!rotate) {
    return PublishedSnapshot{.record = record,
                             .generations = records->size(),
                             .rotation_pending = rotation_pending(*records, pending.timestamp_ms)};
  }

  // The new snapshot first, then the others newest first: removal takes from the back.
  std::stable_sort(records->begin(), records->end(), [&](const BackupRecord& a, const BackupRecord& b) {
    const bool a_new = a.path == published;
    const bool b_new = b.path == published;
    if (a_new != b_new) return a_new;
    return a.timestamp_ms > b.timestamp_ms;
  });
  const int64_t cutoff = retention_cutoff(pending.timestamp_ms, retention_ms());
  const std::vector<fs::path> kept = protected_snapshots(*records, cutoff);
  const size_t limit =
      1 + static_cast<size_t>(std::ranges::count_if(kept, [&](const fs::path& p) { return p != published; }));
  const auto pending_rotation = [&](size_t left) {
    return PublishedSnapshot{.record = record, .generations = left, .rotation_pending = true};
  };
  while (records->size() > limit) {
    auto victim = std::find_if(records->rbegin(), records->rend(),
                               [&](const BackupRecord& r) { return r.path != published && !contains(kept, r.path); });
    if (victim == records->rend()) break;
    if (!files.remove_file(victim->path)) return pending_rotation(records->size());
    remove_side_files(files, victim->path);
    records->erase(std::next(victim).base());
  }
  for (size_t i = records->size(); i-- > 1;) {
    if ((*records)[i].timestamp_ms > cutoff) continue;
    if (!remove_if_present(files, (*records)[i].path)) return pending_rotation(records->size());
    remove_side_files(files, (*records)[i].path);
    records->erase(records->begin() + static_cast<std::ptrdiff_t>(i));
  }
  const bool flushed = files.sync_directory(shared_->dir).has_value();
  return PublishedSnapshot{.record = record, .generations = records->size(), .rotation_pending = !flushed};
}

std::expected<ExistingPreMigration, BackupError> BackupCoordinator::existing_pre_migration(const DbKey& key,
                                                                                           uint32_t target,
                                                                                           int64_t now_ms) const {
  std::lock_guard operation(shared_->operation_lock);
  return existing_pre_migration_in(key, target, now_ms);
}

std::expected<ExistingPreMigration, BackupError> BackupCoordinator::existing_pre_migration_in(const DbKey& key,
                                                                                              uint32_t target,
                                                                                              int64_t now_ms) const {
  const auto records = OMBRIX_TRY(scan_published());
  if (records.empty()) return NoUsableBaseline{};
  const BackupRecord* newest = &records.front();
  for (const BackupRecord& record : records) {
    if (generation_of(record.path) >= generation_of(newest->path)) newest = &record;
  }
  const auto name = classify_entry(newest->path);
  if (!name) return std::unexpected(BackupError::Verification);
  if (!name->migration_target || *name->migration_target != target) return NoUsableBaseline{};
  if (name->set_aside) return BaselineSetAside{};

  if (!shared_->fs->sync_directory(shared_->dir)) return std::unexpected(BackupError::Publish);
  const SnapshotVerdict verdict = verify_snapshot_classified(*shared_->fs, newest->path, key);
  if (const auto* failed = verdict.failed()) {
    if (failed->inconclusive) return std::unexpected(failed->code);
    if (!set_aside_baseline_in(newest->path, *name, now_ms)) return std::unexpected(BackupError::Publish);
    static constexpr std::string_view kLine =
        "[backup] pre-upgrade copy failed verification; kept aside for recovery, taking a fresh copy\n";
    std::fwrite(kLine.data(), 1, kLine.size(), stderr);
    return BaselineSetAside{};
  }
  const auto& version = verdict.verified()->schema_version;
  // A copy at or past the target was taken after the upgrade, so it is no baseline.
  if (version && *version >= target) return NoUsableBaseline{};
  BackupRecord baseline = *newest;
  baseline.schema_version = version;
  return PublishedSnapshot{.record = std::move(baseline),
                           .generations = records.size(),
                           .rotation_pending = rotation_pending(records, now_ms)};
}

std::expected<void, BackupError> BackupCoordinator::set_aside_baseline(const fs::path& path, const EntryName& name,
                                                                       int64_t now_ms) const {
  std::lock_guard operation(shared_->operation_lock);
  return set_aside_baseline_in(path, name, now_ms);
}

std::expected<void, BackupError> BackupCoordinator::set_aside_baseline_in(const fs::path& path, const EntryName& name,
                                                                          int64_t now_ms) const {
  BackupFilesystem& files = *shared_->fs;
  const size_t dash = name.key.find('-');
  if (dash == std::string::npos) return std::unexpected(BackupError::Publish);
  const std::string token = name.key.substr(dash + 1);
  const std::string target = (shared_->dir / ("backup-" + std::to_string(now_ms) + "-" + token + "RG" +
                                              std::to_string(name.generation) + ".db"))
                                 .native();
  // The journal files first and the main file last, so the main file never
  // stands under its new name without them.
  for (const std::string_view suffix : {"-wal", "-shm", "-journal", ""}) {
    const fs::path from = path.native() + std::string(suffix);
    const fs::path to = target + std::string(suffix);
    const auto occupied = files.metadata(to);
    if (occupied || !is_not_found(occupied.error())) return std::unexpected(BackupError::Publish);
    const auto renamed = files.rename(from, to);
    if (!renamed && (suffix.empty() || !is_not_found(renamed.error()))) return std::unexpected(BackupError::Publish);
  }
  if (!files.sync_directory(shared_->dir)) return std::unexpected(BackupError::Publish);
  return {};
}

std::expected<PublishedSnapshot, BackupError> BackupCoordinator::snapshot(sqlite::Connection& source, const DbKey& key,
                                                                          int64_t now_ms, std::string_view token,
                                                                          bool rotate) const {
  auto prepared = OMBRIX_TRY(prepare_snapshot(key, now_ms, token));
  auto pending = OMBRIX_TRY(copy_prepared_to_closed(source, std::move(prepared)));
  return publish(key, std::move(pending), rotate);
}

std::expected<PublishedSnapshot, BackupError> BackupCoordinator::create_pre_migration_snapshot(
    sqlite::Connection& source, const DbKey& key, int64_t now_ms, std::string_view token, uint32_t target) const {
  if (!valid_token(token)) return std::unexpected(BackupError::Copy);
  bool rotate = true;
  {
    std::lock_guard operation(shared_->operation_lock);
    auto existing = OMBRIX_TRY(existing_pre_migration_in(key, target, now_ms));
    if (auto* baseline = std::get_if<PublishedSnapshot>(&existing)) return std::move(*baseline);
    rotate = std::holds_alternative<NoUsableBaseline>(existing);
  }
  const std::string marked = std::string(token) + "M" + std::to_string(target);
  return snapshot(source, key, now_ms, marked, rotate);
}

std::expected<std::optional<PublishedSnapshot>, BackupError> BackupCoordinator::create_startup_snapshot(
    sqlite::Connection& source, const DbKey& key, int64_t now_ms, std::string_view token,
    std::optional<uint32_t> live_schema_version) const {
  if (live_schema_version == kSchemaVersion) return std::nullopt;
  if (live_schema_version && *live_schema_version < kSchemaVersion) {
    return OMBRIX_TRY(create_pre_migration_snapshot(source, key, now_ms, token, kSchemaVersion));
  }
  return OMBRIX_TRY(snapshot(source, key, now_ms, token, true));
}

std::expected<std::vector<BackupRecord>, BackupError> BackupCoordinator::scan_published() const {
  const auto entries = shared_->fs->entries(shared_->dir);
  if (!entries) return std::unexpected(BackupError::Directory);
  std::vector<BackupRecord> records;
  for (const fs::path& entry : *entries) {
    const auto name = classify_entry(entry);
    if (name && name->kind == EntryKind::Final)
      records.push_back({.path = entry, .schema_version = std::nullopt, .timestamp_ms = name->timestamp_ms});
  }
  return records;
}

uint64_t BackupCoordinator::count_candidate_finals() const {
  const auto records = scan_published();
  return records ? records->size() : 2;
}

std::expected<std::vector<BackupRecord>, BackupError> BackupCoordinator::list_verified_snapshots(
    const DbKey& key) const {
  const std::set<fs::path> unsynced = retry_failed_publications();
  auto records = OMBRIX_TRY(scan_published());
  std::vector<BackupRecord> verified;
  for (BackupRecord& record : records) {
    const auto name = classify_entry(record.path);
    if (unsynced.contains(record.path) || (name && name->set_aside)) continue;
    const SnapshotVerdict verdict = verify_snapshot_classified(*shared_->fs, record.path, key);
    if (const auto* failed = verdict.failed()) return std::unexpected(failed->code);
    record.schema_version = verdict.verified()->schema_version;
    verified.push_back(std::move(record));
  }
  std::ranges::stable_sort(verified, [](const BackupRecord& a, const BackupRecord& b) {
    const uint64_t ga = generation_of(a.path);
    const uint64_t gb = generation_of(b.path);
    if (ga != gb) return ga > gb;
    return a.timestamp_ms > b.timestamp_ms;
  });
  return verified;
}

bool BackupCoordinator::rotation_pending(std::span<const BackupRecord> records, int64_t reference_ms) const {
  const std::vector<fs::path> kept = protected_snapshots(records, retention_cutoff(reference_ms, retention_ms()));
  const auto outside = std::ranges::count_if(records, [&](const BackupRecord& r) { return !contains(kept, r.path); });
  return outside > 1;
}

std::set<fs::path> BackupCoordinator::retry_failed_publications() const {
  std::lock_guard unsynced(shared_->unsynced_lock);
  if (!shared_->unsynced.empty() && shared_->fs->sync_directory(shared_->dir)) shared_->unsynced.clear();
  return shared_->unsynced;
}

WipeReport BackupCoordinator::wipe_all() const {
  std::lock_guard operation(shared_->operation_lock);
  // First, so that no snapshot prepared before this wipe can be published after it.
  shared_->wipe_epoch.fetch_add(1);
  BackupFilesystem& files = *shared_->fs;
  WipeReport report;
  const auto entries = files.entries(shared_->dir);
  if (!entries) {
    report.folder_unreadable = !is_not_found(entries.error());
    return report;
  }
  for (const fs::path& entry : *entries) {
    if (!classify_entry(entry)) continue;
    const auto removed = files.remove_file(entry);
    if (removed || is_not_found(removed.error())) {
      ++report.removed;
    } else {
      ++report.failed;
    }
  }
  {
    std::lock_guard unsynced(shared_->unsynced_lock);
    shared_->unsynced.clear();
  }
  if (report.removed > 0) report.flush_failed = !files.sync_directory(shared_->dir);
  return report;
}

}  // namespace ombrix_memory::backup
