#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>

#include "ombrix_core/daemon/locked_connection.h"
#include "ombrix_core/llm/traceability.h"
#include "ombrix_core/llm/usage.h"

namespace ombrix_core::db_sink {

// The memory handle's clock: current wall-clock time in unix ms.
using SharedClock = std::shared_ptr<const std::function<int64_t()>>;
// The memory handle's main connection; null when the handle has none.
using SharedConnection = std::shared_ptr<daemon::db::LockedConnection>;

// Writes trace records to traceability_log and shared-service timings to
// shared_service_rtt. A plain value: it holds only shared handles, so copies
// are cheap and any thread may use one.
class DbTraceabilitySink final : public llm::traceability::TraceabilitySink {
 public:
  DbTraceabilitySink(SharedClock clock, SharedConnection connection)
      : clock_(std::move(clock)), connection_(std::move(connection)) {}

  // The database sink records and leaves the send to the sender: no scope.
  std::shared_ptr<const llm::traceability::AsrDispatchScope> dispatch_scope() const override { return nullptr; }
  // The same write as try_record: one trace row is one trace row, whichever way it is asked for.
  std::expected<void, llm::traceability::TraceUnrecorded> record(llm::traceability::TraceRecord record) const override;
  // Success means the row is in the database. Fails without a connection, on a
  // poisoned connection lock, and when the insert fails.
  std::expected<void, llm::traceability::TraceUnrecorded> try_record(
      llm::traceability::TraceRecord record) const override;
  // Best effort; a failed write is dropped.
  void round_trip(llm::traceability::Route route, int64_t rtt_ms, uint16_t http_status) const override;

 private:
  SharedClock clock_;
  SharedConnection connection_;
};

// Writes one llm_usage row per finished model call, best effort. A plain value like DbTraceabilitySink.
class DbUsageSink final : public llm::usage::UsageSink {
 public:
  DbUsageSink(SharedClock clock, SharedConnection connection)
      : clock_(std::move(clock)), connection_(std::move(connection)) {}

  void record(llm::usage::UsageRecord record) const override;

 private:
  SharedClock clock_;
  SharedConnection connection_;
};

// What a model caller needs to record its usage: where, and as which prompt.
struct UsageHook {
  std::shared_ptr<const llm::usage::UsageSink> sink;
  llm::usage::PromptIdentity prompt;
};

}  // namespace ombrix_core::db_sink
