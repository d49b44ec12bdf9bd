#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/sqlite/transaction.h"

namespace ombrix_core::daemon::dream_cycle {

// The lease a run holds on its cycle's row, as claiming the cycle handed it out.
struct DreamRunLease {
  std::string run_owner;
  int64_t run_generation;
};

// What fences a thread: the cycle and the lease its work must still hold. There
// is no expiry here on purpose; the row's own expiry is read at every check.
struct DreamEffectFence {
  std::string cycle_id;
  std::string run_owner;
  int64_t run_generation;
};

// Keeps the fence that was current before the one it entered, and puts it
// back when destroyed, so fences nest last-in first-out. Destroy it on the
// thread that entered the fence.
class DreamEffectFenceGuard {
 public:
  DreamEffectFenceGuard(DreamEffectFenceGuard&& other) noexcept;
  DreamEffectFenceGuard& operator=(DreamEffectFenceGuard&&) = delete;
  DreamEffectFenceGuard(const DreamEffectFenceGuard&) = delete;
  DreamEffectFenceGuard& operator=(const DreamEffectFenceGuard&) = delete;
  ~DreamEffectFenceGuard();

 private:
  friend DreamEffectFenceGuard enter_dream_effect_fence(std::string_view cycle_id, const DreamRunLease& lease);
  explicit DreamEffectFenceGuard(std::optional<DreamEffectFence> previous) : previous_(std::move(previous)) {}

  std::optional<DreamEffectFence> previous_;
  bool restores_ = true;  // false once moved from: only one guard may put the previous fence back
};

// Makes `cycle_id` under `lease` the calling thread's fence until the guard is
// destroyed. Touches no database: a lease already lost shows at the first operation.
[[nodiscard]] DreamEffectFenceGuard enter_dream_effect_fence(std::string_view cycle_id, const DreamRunLease& lease);

// Whether the calling thread works inside a fence. Fenced threads keep their
// reads off the host's background route, so the reads stay lease-checked.
bool has_dream_effect_fence();

// Why the fence refused an operation. Callers tell a lost lease apart by its
// kind; `cause` is the engine's error when the database failed.
struct FenceError {
  enum class Kind {
    ConnectionModeUnavailable,  // the connection's query_only mode could not be read
    BeginFailed,
    FenceReadFailed,  // the lease could not be read
    LeaseLost,
  };
  Kind kind;
  std::optional<ombrix_memory::sqlite::SqliteError> cause;

  // "dream connection mode unavailable", "dream effect transaction begin
  // failed", "dream effect fence read failed", "Dream cycle lease was lost".
  std::string_view to_string() const;
};

// Run before every operation's body on `connection`. Outside a fence answers
// no transaction and runs nothing. Inside one it opens a transaction (a plain
// BEGIN on a query-only connection, BEGIN IMMEDIATE otherwise, so the lease
// cannot change between the check and the writes) and hands it over once the
// fence's lease is confirmed live at `now_ms`; the caller commits it. On an
// error no transaction of this call is left open.
std::expected<std::optional<ombrix_memory::sqlite::Transaction>, FenceError> begin_dream_effect_transaction(
    ombrix_memory::sqlite::Connection& connection, int64_t now_ms);

}  // namespace ombrix_core::daemon::dream_cycle
