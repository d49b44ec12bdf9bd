#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace ombrix_memory::backup {

// One published snapshot as the coordinator sees it.
struct BackupRecord {
  std::filesystem::path path;  // the final file
  // What verification found inside; absent for records only listed, not verified.
  std::optional<uint32_t> schema_version;
  int64_t timestamp_ms = 0;  // from the name

  bool operator==(const BackupRecord&) const = default;
};

// `reference_ms` minus `retention_ms`, saturating at the ends of the range.
// An entry is expired when its timestamp is at or before the cutoff.
int64_t retention_cutoff(int64_t reference_ms, int64_t retention_ms);

// The snapshots among `records` that rotation and retention keep whatever
// else happens: the newest unexpired pre-upgrade baseline (highest generation,
// the later listed on a tie) and every unexpired set-aside copy. Regular
// snapshots are never in it. Records whose names are not backup entries are
// left out.
std::vector<std::filesystem::path> protected_snapshots(std::span<const BackupRecord> records, int64_t cutoff);

}  // namespace ombrix_memory::backup
