#include "ombrix_core/daemon/db/dictation_stats.h"

#include <atomic>
#include <limits>

#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/db/wipe.h"
#include "ombrix_core/daemon/locked_connection.h"
#include "ombrix_memory/sqlite/transaction.h"

namespace ombrix_core::daemon::db::dictation_stats {

bool record_dictation(const Db& db, uint64_t erase_epoch, int64_t ended_at_ms, uint64_t words, uint64_t characters,
                      uint64_t speech_ms) {
  constexpr uint64_t kMax = std::numeric_limits<int64_t>::max();
  if (words > kMax || characters > kMax || speech_ms > kMax) return false;
  if (!db.connection()) return false;
  LockedConnection::Guard guard = db.connection()->lock();
  if (guard.was_poisoned()) return false;
  ombrix_memory::sqlite::Connection& connection = guard.get();
  // Immediate, so the epoch check and the insert are one unit against other processes too.
  auto transaction =
      ombrix_memory::sqlite::Transaction::begin(connection, ombrix_memory::sqlite::TransactionBehavior::Immediate);
  if (!transaction) return false;
  // A wipe of this handle raises the epoch while it holds this lock, so it
  // cannot move between this check and the commit.
  if (wipe::erase_state(db).dictation_erase_generation.load(std::memory_order_acquire) != erase_epoch) return false;
  auto inserted = connection.execute_cached(
      "INSERT INTO dictation_stats (ended_at_ms, words, characters, speech_ms) VALUES (?1, ?2, ?3, ?4)", ended_at_ms,
      static_cast<int64_t>(words), static_cast<int64_t>(characters), static_cast<int64_t>(speech_ms));
  if (!inserted) return false;
  return std::move(*transaction).commit().has_value();
}

std::optional<ombrix_memory::dictation_stats::DictationStats> dictation_stats(const Db& db) {
  auto stats = db.with_conn("voice.stats", [&](ombrix_memory::sqlite::Connection& connection) {
    return ombrix_memory::dictation_stats::summary(connection, db.now_ms());
  });
  if (!stats) return std::nullopt;
  return *stats;
}

}  // namespace ombrix_core::daemon::db::dictation_stats
