#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "ombrix_base/function_ref.h"
#include "ombrix_base/monotonic_clock.h"
#include "ombrix_core/memory_health.h"
#include "ombrix_memory/error.h"
#include "ombrix_memory/fault_class.h"

namespace ombrix_memory {
class DbKey;
}
namespace ombrix_memory::sqlite {
class Connection;
}

namespace ombrix_core::daemon::db {

class FusionRowsCache;
class LockedConnection;
class TrackedGuard;
struct HandleState;
struct HandleWiring;

using Clock = std::function<int64_t()>;

namespace detail {

// The fault class of an operation's error: its own for the memory's error
// types (found next to them), "error" for a text.
template <class E>
ombrix_memory::FaultClass fault_class_of(const E& error) {
  if constexpr (std::is_convertible_v<const E&, std::string_view>) {
    return ombrix_memory::FaultClass::Error;
  } else {
    return fault_class(error);
  }
}

}  // namespace detail

// The one handle through which every component reaches the memory. Cheap to
// copy: a copy shares every connection and all shared state. Operations are
// free functions of their families (ombrix_core/daemon/db/<family>.h) that
// take a Db and run their statements through the access members below, each
// under a fixed operation name; the state other areas keep beside the
// database is reached through those families too.
class Db {
 public:
  // Opens or creates the memory at `path`, keys it, sets the writer's pragmas
  // and migrates it, then starts the hot-layer rebuild. A path with a NUL byte
  // fails before anything is opened.
  static std::expected<Db, ombrix_memory::MemoryError> open_encrypted(
      const std::filesystem::path& path, const ombrix_memory::DbKey& key, Clock clock,
      std::shared_ptr<const ombrix_base::MonotonicClock> monotonic = ombrix_base::MonotonicClock::steady());
  // Wraps a connection that is already keyed and migrated. Never fails, and
  // starts no hot-layer rebuild (the servers' handles never start one). Every
  // wait and deadline of the handle is read from `monotonic`.
  static Db create(ombrix_memory::sqlite::Connection connection, Clock clock,
                   std::shared_ptr<const ombrix_base::MonotonicClock> monotonic = ombrix_base::MonotonicClock::steady());
  // create, then the first hot-layer rebuild: the desktop's handle.
  static Db from_migrated_connection(
      ombrix_memory::sqlite::Connection connection, Clock clock,
      std::shared_ptr<const ombrix_base::MonotonicClock> monotonic = ombrix_base::MonotonicClock::steady());

  // Builders run while one owner holds the handle, before it is shared. A
  // connection whose pragmas fail is dropped and the handle returned unchanged;
  // its reads then run on the main connection.
  Db with_meeting_audit_connection(ombrix_memory::sqlite::Connection connection) &&;
  Db with_recall_read_connection(ombrix_memory::sqlite::Connection connection) &&;
  Db with_context_read_connection(ombrix_memory::sqlite::Connection connection) &&;
  Db with_lookup_read_connection(ombrix_memory::sqlite::Connection connection) &&;
  Db with_form_field_read_connection(ombrix_memory::sqlite::Connection connection) &&;
  Db with_extract_read_connection(ombrix_memory::sqlite::Connection connection) &&;

  // Reader copies: this handle with a read connection as its main connection,
  // or a plain copy when that reader is absent.
  Db lookup_reader() const;
  Db recall_reader() const;
  Db context_reader() const;
  Db extract_reader() const;
  // One copy per form-field pool connection; with an empty pool one bound to
  // the lookup reader, or to the main connection.
  std::vector<Db> form_field_readers() const;

  // Runs `code(connection)` under `operation` on this handle's main connection,
  // with the access rules every operation follows: one lock for the whole code,
  // the dream-effect fence, fault notes and the change probe. `code` answers a
  // std::expected whose error is an SqliteError, a MemoryError or a text.
  template <class Code>
  auto with_conn(std::string_view operation, Code&& code) const {
    return access(operation, Mode::Plain, nullptr, code);
  }
  // As with_conn, and reports how long the lock took to get.
  template <class Code>
  auto with_conn_measuring_wait(std::string_view operation, std::chrono::nanoseconds& wait, Code&& code) const {
    return access(operation, Mode::Plain, &wait, code);
  }
  // As with_conn, inside BEGIN IMMEDIATE ... COMMIT of its own (or the dream
  // fence's transaction): the code's writes land together or not at all.
  template <class Code>
  auto with_conn_mut_transaction(std::string_view operation, Code&& code) const {
    return access(operation, Mode::OwnTransaction, nullptr, code);
  }
  // The locked main connection for operations that run their own statements;
  // null (and a fault note) when a dream-effect fence is active on this thread.
  std::unique_ptr<TrackedGuard> lock_or_note(std::string_view operation) const;

  // Counts and logs a fault of `operation` in the handle's fault record. A
  // full disk or a read-only file met on the writer also marks writes as
  // failing; a reader copy's faults never do, since the writer may be fine.
  void note_fault(std::string_view operation, bool failed, ombrix_memory::FaultClass fault) const;

  const memory_health::MemoryHealth& health() const;
  FusionRowsCache& fusion_rows_cache() const;
  int64_t now_ms() const;
  const ombrix_base::MonotonicClock& monotonic_clock() const;
  std::mutex& wipe_gate() const;
  // The connection this copy's operations lock: the writer, or a reader.
  const std::shared_ptr<LockedConnection>& connection() const { return main_; }

  // For the handle's own families (ombrix_core/daemon/db/internal/).
  HandleState& state() const { return *state_; }

 private:
  enum class Mode { Plain, OwnTransaction };
  // What an operation's code tells the access rules: nothing when it
  // succeeded, or the class of its fault.
  using CodeOutcome = std::optional<ombrix_memory::FaultClass>;

  Db(std::shared_ptr<HandleState> state, std::shared_ptr<const HandleWiring> wiring);
  Db reader_copy(const std::shared_ptr<LockedConnection>& reader) const;
  Db with_wiring(std::shared_ptr<const HandleWiring> wiring) &&;
  Db with_reader(std::shared_ptr<LockedConnection> HandleWiring::*field, ombrix_memory::sqlite::Connection connection,
                 int cache_kib) &&;
  // The access rules around `code`; true when the code ran and everything it did holds.
  bool run(std::string_view operation, Mode mode, std::chrono::nanoseconds* wait,
           ombrix_base::FunctionRef<CodeOutcome(ombrix_memory::sqlite::Connection&)> code) const;

  template <class Code>
  auto access(std::string_view operation, Mode mode, std::chrono::nanoseconds* wait, Code& code) const {
    using Result = std::invoke_result_t<Code&, ombrix_memory::sqlite::Connection&>;
    using Value = typename Result::value_type;
    using Outcome = std::expected<Value, memory_health::MemoryFault>;
    std::optional<Result> result;
    const bool held = run(operation, mode, wait, [&](ombrix_memory::sqlite::Connection& connection) -> CodeOutcome {
      result.emplace(code(connection));
      if (*result) return std::nullopt;
      return detail::fault_class_of(result->error());
    });
    if (!held) return Outcome(std::unexpect);
    if constexpr (std::is_void_v<Value>) {
      return Outcome();
    } else {
      return Outcome(std::move(**result));
    }
  }

  std::shared_ptr<HandleState> state_;
  std::shared_ptr<const HandleWiring> wiring_;
  std::shared_ptr<LockedConnection> main_;
};

}  // namespace ombrix_core::daemon::db
