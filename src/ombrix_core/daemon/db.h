#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "ombrix_core/analytics.h"
#include "ombrix_core/bus.h"
#include "ombrix_core/daemon/dream_cycle.h"
#include "ombrix_core/daemon/dream_cycle/host_bookkeeping.h"
#include "ombrix_core/daemon/erase_state.h"
#include "ombrix_core/db_sink.h"
#include "ombrix_core/daemon/fusion_rows_cache.h"
#include "ombrix_core/daemon/hot.h"
#include "ombrix_core/daemon/locked_connection.h"
#include "ombrix_core/daemon/once_slot.h"
#include "ombrix_core/daemon/recall.h"
#include "ombrix_core/memory_health.h"
#include "ombrix_core/metrics/harness_counters.h"
#include "ombrix_memory/db_key.h"
#include "ombrix_memory/error.h"
#include "ombrix_memory/sqlite/connection.h"

namespace ombrix_core::daemon::db {

using Clock = std::function<int64_t()>;
using SharedConnection = std::shared_ptr<LockedConnection>;

namespace probed {
// Rows changed on the connection since it opened; nothing when the probe fails.
std::optional<int64_t> total_changes(ombrix_memory::sqlite::Connection& connection);
}  // namespace probed

namespace detail {
inline std::string_view fault_class_of(const ombrix_memory::sqlite::SqliteError& e) { return fault_class(e); }
inline std::string_view fault_class_of(const ombrix_memory::MemoryError& e) { return fault_class(e); }
inline std::string_view fault_class_of(const std::string&) { return "error"; }

template <class Result>
using ValueOf = typename Result::value_type;
}  // namespace detail

// A locked connection with its write tracking, for operations that run their own statements.
class TrackedGuard {
 public:
  TrackedGuard(LockedConnection::Guard guard, std::string_view operation, FusionRowsCache* cache)
      : guard_(std::move(guard)), tracking_(operation, guard_, cache) {}
  ombrix_memory::sqlite::Connection& connection() { return guard_.get(); }

 private:
  LockedConnection::Guard guard_;
  FusionConnGuard tracking_;  // released first, while the lock is still held
};

// The one handle through which every component reaches the memory. Cheap to
// copy: a copy shares every connection and all shared state. Operations are
// free functions of their families that take a Db and run their statements
// through the access members below, each under a fixed operation name.
class Db {
 public:
  // Opens or creates the memory at `path`, keys it, sets the writer's pragmas
  // and migrates it. A path with a NUL byte fails before anything is opened.
  static std::expected<Db, ombrix_memory::MemoryError> open_encrypted(const std::filesystem::path& path,
                                                                      const ombrix_memory::DbKey& key, Clock clock);
  // Wraps a connection that is already keyed and migrated. Never fails, and
  // starts no hot-layer rebuild (the servers' handles never start one).
  static Db create(ombrix_memory::sqlite::Connection connection, Clock clock);
  // create, then the first hot-layer rebuild: the desktop's handle.
  static Db from_migrated_connection(ombrix_memory::sqlite::Connection connection, Clock clock);

  // Builders run while one owner holds the handle, before it is shared. A
  // connection whose pragmas fail is dropped and the handle returned unchanged;
  // its reads then run on the main connection.
  Db with_meeting_audit_connection(ombrix_memory::sqlite::Connection connection) &&;
  Db with_recall_read_connection(ombrix_memory::sqlite::Connection connection) &&;
  Db with_context_read_connection(ombrix_memory::sqlite::Connection connection) &&;
  Db with_lookup_read_connection(ombrix_memory::sqlite::Connection connection) &&;
  Db with_form_field_read_connection(ombrix_memory::sqlite::Connection connection) &&;
  Db with_extract_read_connection(ombrix_memory::sqlite::Connection connection) &&;
  Db with_dream_outcome_path(std::optional<std::filesystem::path> path) &&;
  Db with_visual_recall_settings_path(std::optional<std::filesystem::path> path) &&;
  // Copies made before the bus is attached publish nothing.
  Db with_bus(bus::Bus bus) &&;

  // Reader copies: this handle with a read connection as its main connection,
  // or a plain copy when that reader is absent.
  Db lookup_reader() const { return reader_copy(lookup_reader_); }
  Db recall_reader() const { return reader_copy(recall_reader_); }
  Db context_reader() const { return reader_copy(context_reader_); }
  Db extract_reader() const { return reader_copy(extract_reader_); }
  // One copy per form-field pool connection; with an empty pool one bound to
  // the lookup reader, or to the main connection.
  std::vector<Db> form_field_readers() const;

  // Runs `code(connection)` under `operation` on this handle's main connection,
  // with the access rules every operation follows: one lock for the whole code,
  // the dream-effect fence, fault notes and the change probe. `code` answers a
  // std::expected whose error is an SqliteError, a MemoryError or a text.
  template <class Code>
  auto with_conn(std::string_view operation, Code&& code) const {
    return access(operation, std::forward<Code>(code), false, nullptr);
  }
  // As with_conn, and reports how long the lock took to get.
  template <class Code>
  auto with_conn_measuring_wait(std::string_view operation, std::chrono::nanoseconds& wait, Code&& code) const {
    return access(operation, std::forward<Code>(code), false, &wait);
  }
  // As with_conn, inside BEGIN IMMEDIATE ... COMMIT of its own (or the dream
  // fence's transaction): the code's writes land together or not at all.
  template <class Code>
  auto with_conn_mut_transaction(std::string_view operation, Code&& code) const {
    return access(operation, std::forward<Code>(code), true, nullptr);
  }
  // The locked main connection for operations that run their own statements;
  // null (and a fault note) when a dream-effect fence is active on this thread.
  std::unique_ptr<TrackedGuard> lock_or_note(std::string_view operation) const;

  // The tracking wrapper every operation puts around its lock of this handle's connection.
  FusionConnGuard track_fusion_writes(LockedConnection::Guard& guard, std::string_view operation) const {
    return FusionConnGuard(operation, guard, watched_cache());
  }

  // Sinks bound to this handle's clock and main connection (a reader copy's
  // read connection refuses their writes). They never touch the database here.
  db_sink::DbTraceabilitySink traceability_sink() const { return db_sink::DbTraceabilitySink(clock_, main_); }
  db_sink::UsageHook usage_hook(llm::usage::PromptIdentity prompt) const {
    return {std::make_shared<db_sink::DbUsageSink>(clock_, main_), std::move(prompt)};
  }

  // The hot layer of recent events. Readers read it only when hot_generation
  // answers; writers keep it in step with every event they write or remove,
  // and a write never fails because of it.
  HotStatus hot_status() const;
  void replace_hot_status(const HotStatus& status) const;
  void refresh_hot_counts(const HotCounts& counts) const;
  std::optional<uint64_t> hot_generation() const;
  void remove_hot_locked(int64_t event_id) const;
  // After a write of `event_id` through `connection`, which the caller still holds.
  void reconcile_hot_locked(ombrix_memory::sqlite::Connection& connection, int64_t event_id) const;
  void start_hot_rebuild() const;
  Guarded<ombrix_memory::hot::HotLayer>& hot_layer() const { return hot_->layer; }

  const memory_health::MemoryHealth& health() const { return *health_; }
  FusionRowsCache& fusion_rows_cache() const { return *fusion_rows_cache_; }
  int64_t now_ms() const { return (*clock_)(); }
  std::mutex& wipe_gate() const { return *wipe_gate_; }
  const std::optional<std::filesystem::path>& dream_outcome_path() const { return *dream_outcome_path_; }
  const std::optional<std::filesystem::path>& visual_recall_settings_path() const {
    return *visual_recall_settings_path_;
  }

  // State that other areas keep beside the database, shared by every copy.
  dream_cycle::HostBookkeeping& host_bookkeeping() const { return *host_bookkeeping_; }
  EraseState& erase_state() const { return *erase_state_; }
  // When the dream cycle's hourly review last finished (unix ms); the lowest
  // value until the first one of this process does.
  std::atomic<int64_t>& review_drain_ms() const { return *review_drain_ms_; }
  Guarded<metrics::HarnessCounters>& harness_record() const { return *harness_record_; }
  Guarded<std::optional<recall::CaptureStatus>>& capture_status_cell() const { return *capture_status_; }
  // The desktop's analytics handle, once it was handed over after start-up.
  std::optional<analytics::AnalyticsHandle> analytics_handle() const { return analytics_->get(); }
  // Takes the first handle offered; false, keeping that one, for any later offer.
  bool set_analytics_handle(analytics::AnalyticsHandle handle) const { return analytics_->set(std::move(handle)); }
  const std::optional<bus::Bus>& bus() const { return bus_; }

 private:
  Db(SharedConnection main, Clock clock);
  Db reader_copy(const SharedConnection& reader) const;
  // The cache when this handle works on the connection it watches, else null.
  FusionRowsCache* watched_cache() const {
    return fusion_rows_cache_->watches(main_.get()) ? fusion_rows_cache_.get() : nullptr;
  }
  Db with_reader(SharedConnection Db::*field, ombrix_memory::sqlite::Connection connection, int cache_kib) &&;
  // Marks the layer untrustworthy and asks for a rebuild once rebuilds were activated.
  void hot_failure_path(std::string_view operation, bool failed, std::string_view error) const;
  void note(std::string_view operation, bool failed, std::string_view fault_class) const {
    health_->note_fault(operation, failed, fault_class);
  }

  template <class Code>
  auto access(std::string_view operation, Code&& code, bool own_transaction, std::chrono::nanoseconds* wait) const
      -> std::expected<detail::ValueOf<std::invoke_result_t<Code&, ombrix_memory::sqlite::Connection&>>,
                       memory_health::MemoryFault>;

  SharedConnection main_;
  std::shared_ptr<FusionRowsCache> fusion_rows_cache_;
  std::shared_ptr<dream_cycle::HostBookkeeping> host_bookkeeping_;
  SharedConnection meeting_audit_;
  SharedConnection recall_reader_;
  SharedConnection context_reader_;
  SharedConnection lookup_reader_;
  std::vector<SharedConnection> form_field_pool_;
  SharedConnection extract_reader_;
  std::shared_ptr<std::mutex> wipe_gate_;
  std::shared_ptr<const Clock> clock_;
  std::shared_ptr<memory_health::MemoryHealth> health_;
  std::shared_ptr<EraseState> erase_state_;
  std::shared_ptr<std::atomic<int64_t>> review_drain_ms_;
  std::shared_ptr<Guarded<metrics::HarnessCounters>> harness_record_;
  std::shared_ptr<Guarded<std::optional<recall::CaptureStatus>>> capture_status_;
  std::shared_ptr<OnceSlot<analytics::AnalyticsHandle>> analytics_;
  std::optional<bus::Bus> bus_;
  std::shared_ptr<std::optional<std::filesystem::path>> dream_outcome_path_;
  std::shared_ptr<std::optional<std::filesystem::path>> visual_recall_settings_path_;
  std::shared_ptr<HotShared> hot_;
  // Last, so the last handle stops and awaits the rebuild while the connection still lives.
  std::shared_ptr<HotTaskOwner> hot_task_owner_;
};

template <class Code>
auto Db::access(std::string_view operation, Code&& code, bool own_transaction, std::chrono::nanoseconds* wait) const
    -> std::expected<detail::ValueOf<std::invoke_result_t<Code&, ombrix_memory::sqlite::Connection&>>,
                     memory_health::MemoryFault> {
  using Result = std::invoke_result_t<Code&, ombrix_memory::sqlite::Connection&>;
  using Value = detail::ValueOf<Result>;
  using Outcome = std::expected<Value, memory_health::MemoryFault>;
  const auto fault = std::unexpected(memory_health::MemoryFault{});

  LockedConnection::Guard guard = lock_connection(*main_, operation, wait);
  if (guard.was_poisoned()) note(operation, false, "lock_poisoned");
  const FusionConnGuard tracking = track_fusion_writes(guard, operation);
  ombrix_memory::sqlite::Connection& connection = guard.get();
  std::optional<int64_t> changes_before;
  if (health_->writes_failing()) changes_before = probed::total_changes(connection);

  auto fenced = dream_cycle::begin_dream_effect_transaction(connection, now_ms());
  if (!fenced) {
    note(operation, true, "dream_fence");
    return fault;
  }
  bool in_transaction = *fenced;
  if (!in_transaction && own_transaction) {
    if (!connection.execute_batch("BEGIN IMMEDIATE")) {
      note(operation, true, "dream_fence");
      return fault;
    }
    in_transaction = true;
  }
  auto roll_back = [&] {
    if (in_transaction && !connection.is_autocommit()) (void)connection.execute_batch("ROLLBACK");
  };

  Result result = [&]() -> Result {
    try {
      return code(connection);
    } catch (...) {
      roll_back();
      throw;  // the guard poisons the lock on the way out
    }
  }();
  if (!result) {
    roll_back();
    note(operation, true, detail::fault_class_of(result.error()));
    return fault;
  }
  if (in_transaction && !connection.execute_batch("COMMIT")) {
    roll_back();
    note(operation, true, "dream_fence");
    return fault;
  }
  if (changes_before) {
    auto changes_after = probed::total_changes(connection);
    if (changes_after && *changes_after > *changes_before) health_->clear_writes_failing();
  }
  health_->clear_fault_kind();
  if constexpr (std::is_void_v<Value>) {
    return Outcome();
  } else {
    return Outcome(std::move(*result));
  }
}

}  // namespace ombrix_core::daemon::db
