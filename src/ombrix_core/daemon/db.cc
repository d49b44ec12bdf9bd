#include "ombrix_core/daemon/db.h"

#include <limits>

#include "ombrix_core/local_time.h"
#include "ombrix_memory/connection_setup.h"
#include "ombrix_memory/due.h"
#include "ombrix_memory/event_log/hot_reads.h"
#include "ombrix_memory/migrations.h"
#include "ombrix_memory/vector.h"

namespace ombrix_core::daemon::db {

using ombrix_memory::sqlite::Connection;

namespace probed {

std::optional<int64_t> total_changes(Connection& connection) {
  auto count = connection.query_row("SELECT total_changes()",
                                    [](const ombrix_memory::sqlite::Statement& row) { return row.column_int64(0); });
  if (!count) return std::nullopt;
  return *count;
}

}  // namespace probed

Db::Db(SharedConnection main, Clock clock)
    : main_(std::move(main)),
      fusion_rows_cache_(std::make_shared<FusionRowsCache>(main_)),
      host_bookkeeping_(std::make_shared<dream_cycle::HostBookkeeping>()),
      wipe_gate_(std::make_shared<std::mutex>()),
      clock_(std::make_shared<const Clock>(std::move(clock))),
      health_(std::make_shared<memory_health::MemoryHealth>([clock = clock_] { return (*clock)(); })),
      erase_state_(std::make_shared<EraseState>()),
      review_drain_ms_(std::make_shared<std::atomic<int64_t>>(std::numeric_limits<int64_t>::min())),
      harness_record_(std::make_shared<Guarded<metrics::HarnessCounters>>()),
      capture_status_(std::make_shared<Guarded<std::optional<recall::CaptureStatus>>>()),
      analytics_(std::make_shared<OnceSlot<analytics::AnalyticsHandle>>()),
      dream_outcome_path_(std::make_shared<std::optional<std::filesystem::path>>()),
      visual_recall_settings_path_(std::make_shared<std::optional<std::filesystem::path>>()),
      hot_(std::make_shared<HotShared>()),
      hot_task_owner_(std::make_shared<HotTaskOwner>(main_->lock().get().interrupt_handle())) {}

std::expected<Db, ombrix_memory::MemoryError> Db::open_encrypted(const std::filesystem::path& path,
                                                                 const ombrix_memory::DbKey& key, Clock clock) {
  ombrix_memory::vector::register_extension();
  namespace sqlite = ombrix_memory::sqlite;
  auto connection =
      Connection::open(path, sqlite::kOpenReadWrite | sqlite::kOpenCreate | sqlite::kOpenUri | sqlite::kOpenNoMutex);
  if (!connection) return std::unexpected(connection.error());
  if (auto keyed = ombrix_memory::apply_key(*connection, key); !keyed) return std::unexpected(keyed.error());
  if (auto set = ombrix_memory::apply_pragmas(*connection, true); !set) return std::unexpected(set.error());
  if (auto migrated = ombrix_memory::migrate_and_check(*connection); !migrated) {
    return std::unexpected(migrated.error());
  }
  return from_migrated_connection(std::move(*connection), std::move(clock));
}

Db Db::from_migrated_connection(Connection connection, Clock clock) {
  Db db = create(std::move(connection), std::move(clock));
  db.start_hot_rebuild();
  return db;
}

Db Db::create(Connection connection, Clock clock) {
  ombrix_memory::due::install_offset_provider(local_time::os_gmt_offset_secs);
  return Db(std::make_shared<LockedConnection>(std::move(connection)), std::move(clock));
}

namespace {

bool set_pragmas(Connection& connection, std::initializer_list<std::string_view> pragmas) {
  for (std::string_view pragma : pragmas) {
    if (!connection.execute_batch(pragma)) return false;
  }
  return true;
}

std::string cache_size_pragma(int kib) { return "PRAGMA cache_size = -" + std::to_string(kib); }

}  // namespace

Db Db::with_reader(SharedConnection Db::*field, Connection connection, int cache_kib) && {
  const std::string cache_size = cache_size_pragma(cache_kib);
  if (set_pragmas(connection, {"PRAGMA query_only = true", cache_size})) {
    this->*field = std::make_shared<LockedConnection>(std::move(connection));
  }
  return std::move(*this);
}

Db Db::with_recall_read_connection(Connection connection) && {
  return std::move(*this).with_reader(&Db::recall_reader_, std::move(connection), 8192);
}

Db Db::with_context_read_connection(Connection connection) && {
  return std::move(*this).with_reader(&Db::context_reader_, std::move(connection), 16384);
}

Db Db::with_lookup_read_connection(Connection connection) && {
  return std::move(*this).with_reader(&Db::lookup_reader_, std::move(connection), 16384);
}

Db Db::with_extract_read_connection(Connection connection) && {
  return std::move(*this).with_reader(&Db::extract_reader_, std::move(connection), 8192);
}

Db Db::with_meeting_audit_connection(Connection connection) && {
  const std::string cache_size = cache_size_pragma(256);
  if (set_pragmas(connection, {cache_size, "PRAGMA synchronous = NORMAL"})) {
    meeting_audit_ = std::make_shared<LockedConnection>(std::move(connection));
  }
  return std::move(*this);
}

Db Db::with_form_field_read_connection(Connection connection) && {
  if (set_pragmas(connection, {"PRAGMA query_only = true"})) {
    form_field_pool_.push_back(std::make_shared<LockedConnection>(std::move(connection)));
  }
  return std::move(*this);
}

Db Db::with_dream_outcome_path(std::optional<std::filesystem::path> path) && {
  *dream_outcome_path_ = std::move(path);
  return std::move(*this);
}

Db Db::with_visual_recall_settings_path(std::optional<std::filesystem::path> path) && {
  *visual_recall_settings_path_ = std::move(path);
  return std::move(*this);
}

Db Db::with_bus(bus::Bus bus) && {
  bus_ = std::move(bus);
  return std::move(*this);
}

Db Db::reader_copy(const SharedConnection& reader) const {
  Db copy = *this;
  if (reader) copy.main_ = reader;
  return copy;
}

std::vector<Db> Db::form_field_readers() const {
  if (form_field_pool_.empty()) return {lookup_reader()};
  std::vector<Db> readers;
  for (const SharedConnection& connection : form_field_pool_) readers.push_back(reader_copy(connection));
  return readers;
}

std::unique_ptr<TrackedGuard> Db::lock_or_note(std::string_view operation) const {
  LockedConnection::Guard guard = lock_connection(*main_, operation);
  if (guard.was_poisoned()) note(operation, false, "lock_poisoned");
  if (dream_cycle::has_dream_effect_fence()) {
    note(operation, true, "dream_fence");
    return nullptr;
  }
  return std::make_unique<TrackedGuard>(std::move(guard), operation, watched_cache());
}

HotStatus Db::hot_status() const {
  HotStatus copy;
  {
    auto status = hot_->status.lock();
    if (status.was_poisoned()) note("hot.status", false, "lock_poisoned");
    copy = status.get();
  }
  copy.state = hot_->current_state();
  return copy;
}

void Db::replace_hot_status(const HotStatus& status) const {
  hot_->publish_state(status.state);
  auto guard = hot_->status.lock();
  if (guard.was_poisoned()) note("hot.status", false, "lock_poisoned");
  guard.get() = status;
}

void Db::refresh_hot_counts(const HotCounts& counts) const {
  auto guard = hot_->status.lock();
  if (guard.was_poisoned()) note("hot.status", false, "lock_poisoned");
  guard.get().bytes = counts.bytes;
  guard.get().events = counts.events;
  guard.get().evicted = counts.evicted;
}

void Db::hot_failure_path(std::string_view operation, bool failed, std::string_view error) const {
  note(operation, failed, error);
  hot_->publish_state(HotState::Failed);
  HotStatus status = hot_status();
  status.state = HotState::Failed;
  replace_hot_status(status);
  if (hot_task_owner_->activated()) {
    hot_task_owner_->request_again();
    start_hot_rebuild();
  }
}

std::optional<uint64_t> Db::hot_generation() const {
  if (hot_->current_state() != HotState::Ready) return std::nullopt;
  auto layer = hot_->layer.lock();
  if (layer.was_poisoned()) {
    hot_failure_path("hot.read", false, "lock_poisoned");
    return std::nullopt;
  }
  return layer.get().generation();
}

void Db::remove_hot_locked(int64_t event_id) const {
  HotCounts counts;
  {
    auto layer = hot_->layer.lock();
    if (layer.was_poisoned()) {
      hot_failure_path("hot.remove", false, "lock_poisoned");
      return;
    }
    layer.get().remove(event_id);
    counts = hot_counts(layer.get());
  }
  refresh_hot_counts(counts);
}

void Db::reconcile_hot_locked(Connection& connection, int64_t event_id) const {
  auto event = ombrix_memory::event_log::hot_event_by_id(connection, event_id);
  if (!event) {
    hot_failure_path("hot.reconcile", true, fault_class(event.error()));
    return;
  }
  if (!*event) {
    remove_hot_locked(event_id);
    return;
  }
  HotCounts counts;
  {
    auto layer = hot_->layer.lock();
    if (layer.was_poisoned()) {
      hot_failure_path("hot.reconcile", false, "lock_poisoned");
      return;
    }
    layer.get().reconcile(std::move(**event), now_ms());
    counts = hot_counts(layer.get());
  }
  refresh_hot_counts(counts);
}

void Db::start_hot_rebuild() const {
  hot_task_owner_->start(HotRebuilder{main_, clock_, hot_, health_});
}

}  // namespace ombrix_core::daemon::db
