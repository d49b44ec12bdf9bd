#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "ombrix_memory/migration_runner/error.h"
#include "ombrix_memory/migration_runner/migration.h"

namespace ombrix_memory::migration_runner {

// How far a pass goes: every pending migration, or those up to a version.
class Target {
 public:
  static Target latest() { return Target(std::nullopt); }
  static Target up_to(int32_t version) { return Target(version); }

  bool includes(int32_t version) const { return !last_ || version <= *last_; }

 private:
  explicit Target(std::optional<int32_t> last) : last_(last) {}
  std::optional<int32_t> last_;
};

struct HistoryChecks {
  // Fail when an applied migration's list entry has another short name or checksum.
  bool abort_divergent = true;
  // Fail when the history holds a version the list lacks, or when the list
  // holds an unapplied version at or below the highest applied one.
  bool abort_missing = true;
};

// What one pass applies: the entries of `migrations` whose version `history`
// lacks, in version order, stopping before the first one beyond `target`.
// Fails with the runner's sentence when the list repeats a version, when an
// enabled check finds list and history disagreeing, or when an entry to apply
// has no SQL. The answer points into `migrations`.
std::expected<std::vector<const Migration*>, RunnerError> plan_pass(std::span<const Migration> migrations,
                                                                    std::span<const Migration> history, Target target,
                                                                    HistoryChecks checks);

}  // namespace ombrix_memory::migration_runner
