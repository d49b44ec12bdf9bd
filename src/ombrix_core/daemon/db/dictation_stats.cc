#include "ombrix_core/daemon/db/dictation_stats.h"

#include <atomic>
#include <limits>
#include <string_view>

#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/db/wipe.h"
#include "ombrix_core/daemon/locked_connection.h"
#include "ombrix_memory/sqlite/transaction.h"

namespace ombrix_core::daemon::db::dictation_stats {
namespace {

using ombrix_memory::FaultClass;

constexpr std::string_view kRecordDictation = "voice.record_dictation";

}  // namespace

bool record_dictation(const Db& db, uint64_t erase_epoch, int64_t ended_at_ms, uint64_t words, uint64_t characters,
                      uint64_t speech_ms) {
  constexpr uint64_t kMax = std::numeric_limits<int64_t>::max();
  // The caller only learns that nothing was stored; the health record learns why.
  const auto noted = [&](FaultClass fault, bool failed = true) {
    db.note_fault(kRecordDictation, failed, fault);
    return false;
  };
  if (words > kMax || characters > kMax || speech_ms > kMax) return noted(FaultClass::ToSql);
  if (!db.connection()) return false;
  LockedConnection::Guard guard = db.connection()->lock();
  if (guard.was_poisoned()) return noted(FaultClass::LockPoisoned, false);
  ombrix_memory::sqlite::Connection& connection = guard.get();
  // Immediate, so the epoch check and the insert are one unit against other processes too.
  auto transaction =
      ombrix_memory::sqlite::Transaction::begin(connection, ombrix_memory::sqlite::TransactionBehavior::Immediate);
  if (!transaction) return noted(fault_class(transaction.error()));
  // A wipe of this handle raises the epoch while it holds this lock, so it
  // cannot move between this check and the commit. A wipe that overtook the
  // dictation is no fault: the row is simply not wanted any more.
  if (wipe::erase_state(db).dictation_erase_generation.load(std::memory_order_acquire) != erase_epoch) return false;
  auto inserted = connection.execute_cached(
      "INSERT INTO dictation_stats (ended_at_ms, words, characters, speech_ms) VALUES (?1, ?2, ?3, ?4)", ended_at_ms,
      static_cast<int64_t>(words), static_cast<int64_t>(characters), static_cast<int64_t>(speech_ms));
  if (!inserted) return noted(fault_class(inserted.error()));
  auto committed = std::move(*transaction).commit();
  if (!committed) return noted(fault_class(committed.error()));
  return true;
}

std::optional<ombrix_memory::dictation_stats::DictationStats> dictation_stats(const Db& db) {
  auto stats = db.with_conn("voice.stats", [&](ombrix_memory::sqlite::Connection& connection) {
    return ombrix_memory::dictation_stats::summary(connection, db.now_ms());
  });
  if (!stats) return std::nullopt;
  return *stats;
}

}  // namespace ombrix_core::daemon::db::dictation_stats
