#include "ombrix_memory/maintenance/fts_compact/merge_step.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "ombrix_base/try.h"
#include "ombrix_memory/atomic_scope.h"
#include "ombrix_memory/maintenance/fts_compact/tables.h"

namespace ombrix_memory::maintenance::fts_compact {
namespace {

// The lowest 'usermerge' the engine takes: any two segments of a level may merge.
constexpr int64_t kEagerUsermerge = 2;

// The engine's special insert that runs `command` ('merge', 'usermerge') with `argument`.
std::expected<void, sqlite::SqliteError> command(sqlite::Connection& connection, std::string_view table,
                                                 std::string_view name, int64_t argument) {
  const std::string quoted = "\"" + std::string(table) + "\"";
  OMBRIX_TRY(connection.execute("INSERT INTO " + quoted + "(" + quoted + ", rank) VALUES (?1, ?2)", name, argument));
  return {};
}

// A merge with 'usermerge' lowered for its length only; on an error the
// transaction rolls back, and the setting with it.
std::expected<void, sqlite::SqliteError> merge_eagerly(sqlite::Connection& connection, std::string_view table,
                                                       int64_t pages) {
  const int64_t usermerge = OMBRIX_TRY(configured_usermerge(connection, table));
  auto transaction =
      OMBRIX_TRY(atomic_scope::transaction_with_behavior(connection, atomic_scope::Behavior::Deferred));
  OMBRIX_TRY(command(connection, table, "usermerge", kEagerUsermerge));
  OMBRIX_TRY(command(connection, table, "merge", pages));
  OMBRIX_TRY(command(connection, table, "usermerge", usermerge));
  return std::move(transaction).commit();
}

// Whether two structure records describe the same index. The engine writes its
// configuration cookie into the first 4 bytes of the record whenever a setting
// changes, so the 'usermerge' round trip alone moves it; only the bytes after
// it say whether segments were merged.
bool same_structure(const std::optional<std::vector<uint8_t>>& before,
                    const std::optional<std::vector<uint8_t>>& after) {
  constexpr size_t kCookieBytes = 4;
  if (!before || !after) return !before && !after;
  if (before->size() < kCookieBytes || after->size() < kCookieBytes) return *before == *after;
  return std::equal(before->begin() + kCookieBytes, before->end(), after->begin() + kCookieBytes, after->end());
}

}  // namespace

std::expected<StepOutcome, Error> merge_step(sqlite::Connection& connection, std::string_view table, NextStep step,
                                             uint32_t pages) {
  const std::string_view name = OMBRIX_TRY(checked(table));
  const auto before = OMBRIX_TRY(structure_record(connection, name));
  if (step == NextStep::Done) return StepOutcome{false};

  const int64_t n = std::max<int64_t>(pages, 1);
  std::optional<std::vector<uint8_t>> after;
  if (step == NextStep::Continue) {
    OMBRIX_TRY(command(connection, name, "merge", n));
    after = OMBRIX_TRY(structure_record(connection, name));
    if (same_structure(before, after)) {
      OMBRIX_TRY(merge_eagerly(connection, name, n));
      after = OMBRIX_TRY(structure_record(connection, name));
    }
  } else {
    // A negative page count makes the engine merge all levels towards one segment.
    OMBRIX_TRY(command(connection, name, "merge", -n));
    after = OMBRIX_TRY(structure_record(connection, name));
  }
  return StepOutcome{!same_structure(before, after)};
}

}  // namespace ombrix_memory::maintenance::fts_compact
