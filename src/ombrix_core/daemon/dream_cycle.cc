#include "ombrix_core/daemon/dream_cycle.h"

#include <utility>

#include "ombrix_memory/dream_cycles.h"

namespace ombrix_core::daemon::dream_cycle {
namespace {

using ombrix_memory::sqlite::Connection;
using ombrix_memory::sqlite::SqliteError;
using ombrix_memory::sqlite::Statement;

// The calling thread's fence; each thread starts without one.
thread_local std::optional<DreamEffectFence> current_fence;

std::expected<bool, SqliteError> is_query_only(Connection& connection) {
  return connection.query_row("PRAGMA query_only", [](const Statement& row) -> std::expected<bool, SqliteError> {
    auto flag = row.column_int64(0);
    if (!flag) return std::unexpected(flag.error());
    return *flag != 0;
  });
}

std::unexpected<std::string> failure(std::string_view text) { return std::unexpected(std::string(text)); }

// The error that made us roll back is what the caller needs; a failing ROLLBACK adds nothing to it.
void roll_back(Connection& connection) { (void)connection.execute_batch("ROLLBACK"); }

}  // namespace

DreamEffectFenceGuard::DreamEffectFenceGuard(DreamEffectFenceGuard&& other) noexcept
    : previous_(std::move(other.previous_)), restores_(std::exchange(other.restores_, false)) {}

DreamEffectFenceGuard::~DreamEffectFenceGuard() {
  if (restores_) current_fence = std::move(previous_);
}

DreamEffectFenceGuard enter_dream_effect_fence(std::string_view cycle_id, const DreamRunLease& lease) {
  std::optional<DreamEffectFence> entered =
      DreamEffectFence{std::string(cycle_id), lease.run_owner, lease.run_generation};
  current_fence.swap(entered);
  return DreamEffectFenceGuard(std::move(entered));
}

bool has_dream_effect_fence() { return current_fence.has_value(); }

std::expected<bool, std::string> begin_dream_effect_transaction(Connection& connection, int64_t now_ms) {
  if (!current_fence) return false;
  const DreamEffectFence& fence = *current_fence;

  auto query_only = is_query_only(connection);
  if (!query_only) return failure(kDreamConnectionModeUnavailable);
  // A query-only connection cannot take the write lock; its read snapshot already fixes the lease row it checks.
  if (!connection.execute_batch(*query_only ? "BEGIN" : "BEGIN IMMEDIATE")) return failure(kDreamEffectBeginFailed);

  auto owns = ombrix_memory::dream_cycles::owns_live_run(connection, fence.cycle_id, fence.run_owner,
                                                         fence.run_generation, now_ms);
  if (!owns) {
    roll_back(connection);
    return failure(kDreamEffectFenceReadFailed);
  }
  if (!*owns) {
    roll_back(connection);
    return failure(kDreamCycleLeaseLost);
  }
  return true;
}

}  // namespace ombrix_core::daemon::dream_cycle
