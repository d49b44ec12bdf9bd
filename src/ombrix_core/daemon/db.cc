#include "ombrix_core/daemon/db.h"

#include "ombrix_base/sync_point.h"
#include "ombrix_base/try.h"
#include "ombrix_core/daemon/db/hot/keeper.h"
#include "ombrix_core/daemon/db/internal/handle_state.h"
#include "ombrix_core/daemon/dream_cycle/fence.h"
#include "ombrix_core/daemon/tracked_guard.h"
#include "ombrix_core/local_time.h"
#include "ombrix_memory/connection_setup.h"
#include "ombrix_memory/db_key.h"
#include "ombrix_memory/due.h"
#include "ombrix_memory/migrations.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/transaction.h"
#include "ombrix_memory/vector.h"

namespace ombrix_core::daemon::db {

using ombrix_memory::FaultClass;
using ombrix_memory::sqlite::Connection;
using ombrix_memory::sqlite::SqliteError;
using ombrix_memory::sqlite::Transaction;

namespace {

// Rows changed on the connection since it opened; nothing when the probe fails.
std::optional<int64_t> total_changes(Connection& connection) {
  auto count = connection.query_row("SELECT total_changes()",
                                    [](const ombrix_memory::sqlite::Statement& row) { return row.column_int64(0); });
  if (!count) return std::nullopt;
  return *count;
}

bool set_pragmas(Connection& connection, std::initializer_list<std::string_view> pragmas) {
  for (std::string_view pragma : pragmas) {
    if (!connection.execute_batch(pragma)) return false;
  }
  return true;
}

std::string cache_size_pragma(int kib) { return "PRAGMA cache_size = -" + std::to_string(kib); }

SharedConnection shared(Connection connection) { return std::make_shared<LockedConnection>(std::move(connection)); }

}  // namespace

Db::Db(std::shared_ptr<HandleState> state, std::shared_ptr<const HandleWiring> wiring)
    : state_(std::move(state)), wiring_(std::move(wiring)), main_(state_->writer) {}

std::expected<Db, ombrix_memory::MemoryError> Db::open_encrypted(
    const std::filesystem::path& path, const ombrix_memory::DbKey& key, Clock clock,
    std::shared_ptr<const ombrix_base::MonotonicClock> monotonic) {
  ombrix_memory::vector::register_extension();
  namespace sqlite = ombrix_memory::sqlite;
  Connection connection = OMBRIX_TRY(
      Connection::open(path, sqlite::kOpenReadWrite | sqlite::kOpenCreate | sqlite::kOpenUri | sqlite::kOpenNoMutex));
  OMBRIX_TRY(ombrix_memory::apply_key(connection, key));
  OMBRIX_TRY(ombrix_memory::apply_pragmas(connection, true));
  OMBRIX_TRY(ombrix_memory::migrate_and_check(connection));
  return from_migrated_connection(std::move(connection), std::move(clock), std::move(monotonic));
}

Db Db::from_migrated_connection(Connection connection, Clock clock,
                                std::shared_ptr<const ombrix_base::MonotonicClock> monotonic) {
  Db db = create(std::move(connection), std::move(clock), std::move(monotonic));
  hot::keeper(db).start_rebuild();
  return db;
}

Db Db::create(Connection connection, Clock clock, std::shared_ptr<const ombrix_base::MonotonicClock> monotonic) {
  ombrix_memory::due::install_offset_provider(local_time::os_gmt_offset_secs);
  return Db(std::make_shared<HandleState>(shared(std::move(connection)), std::move(clock), std::move(monotonic)),
            std::make_shared<const HandleWiring>());
}

Db Db::with_wiring(std::shared_ptr<const HandleWiring> wiring) && {
  wiring_ = std::move(wiring);
  return std::move(*this);
}

namespace {

// A copy of `wiring` with `connection` in `field`, when its pragmas succeed.
std::shared_ptr<const HandleWiring> attached(const HandleWiring& wiring, SharedConnection HandleWiring::*field,
                                             Connection connection, std::initializer_list<std::string_view> pragmas) {
  if (!set_pragmas(connection, pragmas)) return nullptr;
  auto changed = std::make_shared<HandleWiring>(wiring);
  (*changed).*field = shared(std::move(connection));
  return changed;
}

}  // namespace

Db Db::with_reader(std::shared_ptr<LockedConnection> HandleWiring::*field, Connection connection, int cache_kib) && {
  const std::string cache_size = cache_size_pragma(cache_kib);
  auto changed = attached(*wiring_, field, std::move(connection), {"PRAGMA query_only = true", cache_size});
  return changed ? std::move(*this).with_wiring(std::move(changed)) : std::move(*this);
}

Db Db::with_recall_read_connection(Connection connection) && {
  return std::move(*this).with_reader(&HandleWiring::recall_reader, std::move(connection), 8192);
}

Db Db::with_context_read_connection(Connection connection) && {
  return std::move(*this).with_reader(&HandleWiring::context_reader, std::move(connection), 16384);
}

Db Db::with_lookup_read_connection(Connection connection) && {
  return std::move(*this).with_reader(&HandleWiring::lookup_reader, std::move(connection), 16384);
}

Db Db::with_extract_read_connection(Connection connection) && {
  return std::move(*this).with_reader(&HandleWiring::extract_reader, std::move(connection), 8192);
}

Db Db::with_meeting_audit_connection(Connection connection) && {
  const std::string cache_size = cache_size_pragma(256);
  auto changed = attached(*wiring_, &HandleWiring::meeting_audit, std::move(connection),
                          {cache_size, "PRAGMA synchronous = NORMAL"});
  return changed ? std::move(*this).with_wiring(std::move(changed)) : std::move(*this);
}

Db Db::with_form_field_read_connection(Connection connection) && {
  if (!set_pragmas(connection, {"PRAGMA query_only = true"})) return std::move(*this);
  auto changed = std::make_shared<HandleWiring>(*wiring_);
  changed->form_field_pool.push_back(shared(std::move(connection)));
  return std::move(*this).with_wiring(std::move(changed));
}

Db Db::reader_copy(const SharedConnection& reader) const {
  Db copy = *this;
  if (reader) copy.main_ = reader;
  return copy;
}

Db Db::lookup_reader() const { return reader_copy(wiring_->lookup_reader); }
Db Db::recall_reader() const { return reader_copy(wiring_->recall_reader); }
Db Db::context_reader() const { return reader_copy(wiring_->context_reader); }
Db Db::extract_reader() const { return reader_copy(wiring_->extract_reader); }

std::vector<Db> Db::form_field_readers() const {
  if (wiring_->form_field_pool.empty()) return {lookup_reader()};
  std::vector<Db> readers;
  for (const SharedConnection& connection : wiring_->form_field_pool) readers.push_back(reader_copy(connection));
  return readers;
}

const memory_health::MemoryHealth& Db::health() const { return *state_->health; }
FusionRowsCache& Db::fusion_rows_cache() const { return state_->fusion_rows_cache; }
int64_t Db::now_ms() const { return (*state_->clock)(); }
const ombrix_base::MonotonicClock& Db::monotonic_clock() const { return *state_->monotonic; }
std::mutex& Db::wipe_gate() const { return state_->wipe_gate; }

void Db::note_fault(std::string_view operation, bool failed, FaultClass fault) const {
  state_->health->note_fault(operation, failed, fault);
  if (ombrix_memory::fails_writes(fault) && main_ == state_->writer) state_->health->mark_writes_failing();
}

namespace {

// The cache when `connection` is the one it watches, else null.
FusionRowsCache* watched_cache(HandleState& state, const LockedConnection& connection) {
  return state.fusion_rows_cache.watches(&connection) ? &state.fusion_rows_cache : nullptr;
}

}  // namespace

std::unique_ptr<TrackedGuard> Db::lock_or_note(std::string_view operation) const {
  LockedConnection::Guard guard = lock_connection(*main_, operation, nullptr, *state_->monotonic);
  if (guard.was_poisoned()) note_fault(operation, false, FaultClass::LockPoisoned);
  if (daemon::dream_cycle::has_dream_effect_fence()) {
    note_fault(operation, true, FaultClass::DreamFence);
    return nullptr;
  }
  return std::make_unique<TrackedGuard>(std::move(guard), operation, watched_cache(*state_, *main_),
                                        *state_->monotonic);
}

bool Db::run(std::string_view operation, Mode mode, std::chrono::nanoseconds* wait,
             ombrix_base::FunctionRef<CodeOutcome(Connection&)> code) const {
  LockedConnection::Guard guard = lock_connection(*main_, operation, wait, *state_->monotonic);
  if (guard.was_poisoned()) note_fault(operation, false, FaultClass::LockPoisoned);
  const FusionConnGuard tracking(operation, guard, watched_cache(*state_, *main_), *state_->monotonic);
  Connection& connection = guard.get();
  memory_health::MemoryHealth& health = *state_->health;
  std::optional<int64_t> changes_before;
  if (health.writes_failing()) changes_before = total_changes(connection);

  // A transaction that cannot begin or commit is the fence's failure; when the
  // engine says the disk is full or the file read-only, writes fail as well.
  auto transaction_failed = [&](const std::optional<SqliteError>& cause) {
    note_fault(operation, true, FaultClass::DreamFence);
    if (cause && ombrix_memory::fails_writes(fault_class(*cause)) && main_ == state_->writer) {
      health.mark_writes_failing();
    }
    return false;
  };

  auto fenced = daemon::dream_cycle::begin_dream_effect_transaction(connection, now_ms());
  if (!fenced) return transaction_failed(fenced.error().cause);
  std::optional<Transaction> transaction = std::move(*fenced);
  if (!transaction && mode == Mode::OwnTransaction) {
    auto begun = Transaction::begin(connection, ombrix_memory::sqlite::TransactionBehavior::Immediate);
    if (!begun) return transaction_failed(begun.error());
    transaction.emplace(std::move(*begun));
  }
  OMBRIX_SYNC_POINT("db.access:before_code");

  // An exception from the code unwinds through `transaction`, which rolls it
  // back, and then through `guard`, which poisons the lock.
  if (const CodeOutcome failed = code(connection)) {
    transaction.reset();
    note_fault(operation, true, *failed);
    return false;
  }
  if (transaction) {
    if (auto committed = std::move(*transaction).commit(); !committed) return transaction_failed(committed.error());
  }
  if (changes_before) {
    auto changes_after = total_changes(connection);
    if (changes_after && *changes_after > *changes_before) health.clear_writes_failing();
  }
  health.clear_fault_kind();
  return true;
}

}  // namespace ombrix_core::daemon::db
