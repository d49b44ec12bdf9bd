#include "ombrix_memory/backup/record.h"

#include <limits>

#include "ombrix_memory/backup/entry_name.h"

namespace ombrix_memory::backup {

int64_t retention_cutoff(int64_t reference_ms, int64_t retention_ms) {
  int64_t cutoff = 0;
  if (!__builtin_sub_overflow(reference_ms, retention_ms, &cutoff)) return cutoff;
  return retention_ms > 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
}

std::vector<std::filesystem::path> protected_snapshots(std::span<const BackupRecord> records, int64_t cutoff) {
  std::vector<std::filesystem::path> kept;
  const BackupRecord* baseline = nullptr;
  uint64_t baseline_generation = 0;
  for (const BackupRecord& record : records) {
    const auto name = classify_entry(record.path);
    if (!name || name->timestamp_ms <= cutoff) continue;
    if (name->set_aside) {
      kept.push_back(record.path);
    } else if (name->migration_target && (baseline == nullptr || name->generation >= baseline_generation)) {
      baseline = &record;
      baseline_generation = name->generation;
    }
  }
  if (baseline != nullptr) kept.push_back(baseline->path);
  return kept;
}

}  // namespace ombrix_memory::backup
