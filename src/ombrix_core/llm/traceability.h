#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix_core::llm::traceability {

// The channel an outbound transfer takes. The names are the texts the
// traceability log's route CHECK admits, in its order.
enum class Route {
  BatchApi,
  BatchRelay,
  MessagesApi,
  LiveRelay,
  Mcp,
  Composio,
  Billing,  // account-service calls
  Asr,
  LocalAgent,
  Support,
  Web,
};

std::string_view route_name(Route route);

// Egress is the normal transfer; the other two mark a repeated attempt and a fallback path.
enum class Kind { Egress, Retry, FellBack };

std::string_view kind_name(Kind kind);

// One outbound transfer, written to the traceability log before its bytes leave.
struct TraceRecord {
  Route route = Route::MessagesApi;
  std::string purpose;
  std::string destination;
  uint64_t chunk_bytes = 0;
  std::string chunk_xxh64;  // 16 lower-case hexadecimal digits of the payload's XXH64 (seed 0)
  bool third_party = false;
  Kind kind = Kind::Egress;
  std::optional<std::string> url;
};

// The record was not written; the transfer it describes must not happen. It
// carries nothing, so a sender cannot act on why the log refused.
struct TraceUnrecorded {};

// Where outbound transfers are recorded. Shared between threads: every
// operation may be called from several threads at once.
class TraceabilitySink {
 public:
  virtual ~TraceabilitySink() = default;

  // Writes the record; the transfer may go ahead only on success.
  virtual std::expected<void, TraceUnrecorded> record(TraceRecord record) const = 0;
  // The operation the record-before-send rule uses.
  virtual std::expected<void, TraceUnrecorded> try_record(TraceRecord record) const = 0;
  // The timing of one finished call to a shared service: its round trip in ms and
  // its HTTP status (0 when no answer came). Never blocks or fails a send.
  virtual void round_trip(Route route, int64_t rtt_ms, uint16_t http_status) const = 0;
};

}  // namespace ombrix_core::llm::traceability
