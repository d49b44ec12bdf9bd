#include "ombrix_core/daemon/dream_cycle/fence.h"

#include <utility>

#include "ombrix_base/sync_point.h"
#include "ombrix_base/try.h"
#include "ombrix_memory/dream_cycles.h"

namespace ombrix_core::daemon::dream_cycle {
namespace {

using ombrix_memory::sqlite::Connection;
using ombrix_memory::sqlite::SqliteError;
using ombrix_memory::sqlite::Statement;
using ombrix_memory::sqlite::Transaction;
using ombrix_memory::sqlite::TransactionBehavior;

// The calling thread's fence; each thread starts without one.
thread_local std::optional<DreamEffectFence> current_fence;

std::expected<bool, SqliteError> is_query_only(Connection& connection) {
  return connection.query_row("PRAGMA query_only", [](const Statement& row) -> std::expected<bool, SqliteError> {
    return OMBRIX_TRY(row.column_int64(0)) != 0;
  });
}

std::unexpected<FenceError> refused(FenceError::Kind kind, std::optional<SqliteError> cause = std::nullopt) {
  return std::unexpected(FenceError{kind, std::move(cause)});
}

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

std::string_view FenceError::to_string() const {
  switch (kind) {
    case Kind::ConnectionModeUnavailable: return "dream connection mode unavailable";
    case Kind::BeginFailed: return "dream effect transaction begin failed";
    case Kind::FenceReadFailed: return "dream effect fence read failed";
    case Kind::LeaseLost: break;
  }
  return "Dream cycle lease was lost";
}

std::expected<std::optional<Transaction>, FenceError> begin_dream_effect_transaction(Connection& connection,
                                                                                    int64_t now_ms) {
  if (!current_fence) return std::nullopt;
  const DreamEffectFence& fence = *current_fence;

  auto query_only = is_query_only(connection);
  if (!query_only) return refused(FenceError::Kind::ConnectionModeUnavailable, std::move(query_only.error()));
  // A query-only connection cannot take the write lock; its read snapshot already fixes the lease row it checks.
  auto transaction =
      Transaction::begin(connection, *query_only ? TransactionBehavior::Deferred : TransactionBehavior::Immediate);
  if (!transaction) return refused(FenceError::Kind::BeginFailed, std::move(transaction.error()));
  OMBRIX_SYNC_POINT("dream_cycle.fence:begun");

  // Leaving early drops `transaction`, which rolls it back.
  auto owns = ombrix_memory::dream_cycles::owns_live_run(connection, fence.cycle_id, fence.run_owner,
                                                         fence.run_generation, now_ms);
  if (!owns) return refused(FenceError::Kind::FenceReadFailed, std::move(owns.error()));
  if (!*owns) return refused(FenceError::Kind::LeaseLost);
  return std::optional<Transaction>(std::move(*transaction));
}

}  // namespace ombrix_core::daemon::dream_cycle
