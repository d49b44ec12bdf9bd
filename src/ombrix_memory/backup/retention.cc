// The retention sweep of BackupCoordinator: the folder-wide counterpart of
// the rotation that publication performs.
#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ombrix_memory/backup/coordinator.h"
#include "ombrix_memory/backup/internal/shared.h"
#include "ombrix_memory/backup/verify.h"

namespace ombrix_memory::backup {
namespace {

namespace fs = std::filesystem;

struct Entry {
  fs::path path;
  EntryName name;
};

}  // namespace

std::expected<PruneReport, BackupError> BackupCoordinator::prune_expired(const DbKey& key, int64_t now_ms) const {
  std::lock_guard operation(shared_->operation_lock);
  return prune_expired_with_guard(key, now_ms);
}

std::expected<PruneReport, BackupError> BackupCoordinator::prune_expired_with_guard(const DbKey& key,
                                                                                    int64_t now_ms) const {
  BackupFilesystem& files = *shared_->fs;
  const std::set<fs::path> unsynced = retry_failed_publications();
  const auto listed = files.entries(shared_->dir);
  if (!listed) {
    if (is_not_found(listed.error())) return PruneReport{};
    return std::unexpected(BackupError::Directory);
  }

  // A snapshot's final file, journal files and temporary file share one key.
  std::vector<Entry> finals;
  std::vector<Entry> others;
  for (const fs::path& path : *listed) {
    auto name = classify_entry(path);
    if (!name) continue;  // not ours: never touched
    (name->kind == EntryKind::Final ? finals : others).push_back({path, std::move(*name)});
  }

  const int64_t cutoff = retention_cutoff(now_ms, retention_ms());
  const auto expired = [&](const Entry& entry) { return entry.name.timestamp_ms <= cutoff; };
  std::set<std::string> protected_keys;
  {
    std::vector<BackupRecord> records;
    for (const Entry& final : finals)
      records.push_back({.path = final.path, .schema_version = std::nullopt, .timestamp_ms = final.name.timestamp_ms});
    for (const fs::path& path : protected_snapshots(records, cutoff)) {
      for (const Entry& final : finals) {
        if (final.path == path) protected_keys.insert(final.name.key);
      }
    }
  }
  const bool some_final_expired = std::ranges::any_of(finals, expired);
  const bool something_expired = some_final_expired || std::ranges::any_of(others, expired);
  const bool too_many_finals = finals.size() > protected_keys.size() + 1;

  PruneReport report{.remaining = finals.size()};
  if (!something_expired && !too_many_finals) return report;

  std::ranges::stable_sort(finals, [](const Entry& a, const Entry& b) {
    if (a.name.generation != b.name.generation) return a.name.generation > b.name.generation;
    return a.name.timestamp_ms > b.name.timestamp_ms;
  });

  // The one snapshot that stays whatever its age: the newest that verifies.
  std::optional<std::string> keep;
  std::set<std::string> unverified;
  std::set<std::string> surplus;
  if (too_many_finals || some_final_expired) {
    bool any_verified = false;
    if (finals.size() == 1) {
      keep = finals.front().name.key;
    } else if (!finals.empty()) {
      for (const Entry& final : finals) {
        if (unsynced.contains(final.path)) {
          unverified.insert(final.name.key);
          continue;
        }
        if (verify_snapshot_classified(files, final.path, key).verified() != nullptr) {
          keep = final.name.key;
          any_verified = true;
          break;
        }
        unverified.insert(final.name.key);
      }
      // With nothing shown sound, the newest stays and nothing young is surplus.
      if (!keep) keep = finals.front().name.key;
    }
    for (const Entry& final : finals) {
      if (final.name.key != keep && !protected_keys.contains(final.name.key) && unverified.contains(final.name.key) &&
          !expired(final)) {
        ++report.unverified_kept;
      }
    }
    if (too_many_finals && any_verified) {
      for (const Entry& final : finals) {
        if (final.name.key != keep && !protected_keys.contains(final.name.key) &&
            !unverified.contains(final.name.key)) {
          surplus.insert(final.name.key);
        }
      }
    }
  }

  const auto sweep = [&](const Entry& entry) {
    const bool remove = expired(entry) ? entry.name.key != keep : surplus.contains(entry.name.key);
    if (!remove) return;
    const auto removed = files.remove_file(entry.path);
    if (!removed && !is_not_found(removed.error())) {
      ++report.failed;
      return;
    }
    ++report.removed;
    if (entry.name.kind == EntryKind::Final) --report.remaining;
  };
  for (const Entry& final : finals) sweep(final);
  for (const Entry& other : others) sweep(other);

  if (report.removed > 0 && !files.sync_directory(shared_->dir)) ++report.failed;
  return report;
}

}  // namespace ombrix_memory::backup
