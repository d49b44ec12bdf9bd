#include "ombrix_core/db_sink.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "ombrix_memory/llm_usage.h"
#include "ombrix_memory/shared_service_rtt.h"
#include "ombrix_memory/traceability.h"

namespace ombrix_core::db_sink {
namespace {

using llm::traceability::TraceRecord;
using llm::traceability::TraceUnrecorded;

// SQLite integers are signed 64-bit; larger counts are kept as the largest it can hold.
int64_t capped(uint64_t value) {
  return static_cast<int64_t>(std::min<uint64_t>(value, std::numeric_limits<int64_t>::max()));
}

// The one way every sink write reaches the database: under the connection's lock,
// one statement and no transaction of its own, so that a write made while the
// caller's transaction is open joins it. True when the statement succeeded.
// The lock is taken directly rather than through the measuring lock helper,
// because that helper logs slow waits and the sinks never log.
template <class Write>
bool with_sink_connection(const SharedConnection& connection, Write&& write) {
  if (!connection) return false;
  daemon::db::LockedConnection::Guard guard = connection->lock();
  // A thread failed while holding the lock; what it left behind is unknown.
  if (guard.was_poisoned()) return false;
  return write(guard.get()).has_value();
}

}  // namespace

std::expected<void, TraceUnrecorded> DbTraceabilitySink::record(TraceRecord record) const {
  return try_record(std::move(record));
}

std::expected<void, TraceUnrecorded> DbTraceabilitySink::try_record(TraceRecord record) const {
  const ombrix_memory::traceability::TraceRow row{
      .ts = (*clock_)(),
      .route = std::string(route_name(record.route)),
      .purpose = std::move(record.purpose),
      .destination = std::move(record.destination),
      .chunk_bytes = capped(record.chunk_bytes),
      .chunk_xxh64 = std::move(record.chunk_xxh64),
      .third_party = record.third_party,
      .kind = std::string(kind_name(record.kind)),
      .url = std::move(record.url),
  };
  const bool written = with_sink_connection(
      connection_, [&](ombrix_memory::sqlite::Connection& c) { return ombrix_memory::traceability::insert(c, row); });
  if (!written) return std::unexpected(TraceUnrecorded{});
  return {};
}

void DbTraceabilitySink::round_trip(llm::traceability::Route route, int64_t rtt_ms, uint16_t http_status) const {
  const ombrix_memory::shared_service_rtt::RttRow row{
      .ts = (*clock_)(),
      .route = std::string(route_name(route)),
      .rtt_ms = std::max<int64_t>(rtt_ms, 0),
      .status = http_status,
  };
  (void)with_sink_connection(connection_, [&](ombrix_memory::sqlite::Connection& c) {
    return ombrix_memory::shared_service_rtt::insert(c, row);
  });
}

void DbUsageSink::record(llm::usage::UsageRecord record) const {
  const ombrix_memory::llm_usage::UsageRow row{
      .ts = (*clock_)(),
      .route = std::string(route_name(record.route)),
      .prompt_id = std::move(record.prompt_id),
      .prompt_version = record.prompt_version,
      .model = std::move(record.model),
      .input_tokens = capped(record.usage.input_tokens),
      .output_tokens = capped(record.usage.output_tokens),
      .cache_read_tokens = capped(record.usage.cache_read_input_tokens),
      .cache_write_tokens = capped(record.usage.cache_creation_input_tokens),
      .estimated = record.usage.estimated,
      .first_token_ms = record.first_token_ms.transform(capped),
      .total_ms = capped(record.total_ms),
      .outcome = std::string(outcome_name(record.outcome)),
  };
  (void)with_sink_connection(
      connection_, [&](ombrix_memory::sqlite::Connection& c) { return ombrix_memory::llm_usage::insert(c, row); });
}

}  // namespace ombrix_core::db_sink
