#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

  // The egress record of exactly these payload bytes: their length and their
  // XXH64 digest (seed 0), no URL.
  static TraceRecord for_chunk(Route route, std::string purpose, std::string destination, std::string_view payload,
                               bool third_party);
};

// The record was not written; the transfer it describes must not happen. It
// carries nothing, so a sender cannot act on why the log refused.
struct TraceUnrecorded {};

// A scope in which recording and sending happen as one step: it decides
// whether the transfer may happen, and runs the send itself when it does.
class AsrDispatchScope {
 public:
  virtual ~AsrDispatchScope() = default;

  // Records the list and, when the scope lets the transfer happen, runs `send`
  // once. A success after which `send` did not run means the records were not
  // written; an error text is the transfer's failure.
  virtual std::expected<void, std::string> record_and_run(std::vector<TraceRecord> records,
                                                          std::function<void()> send) const = 0;
  // Records the record and, when allowed, calls `write`; true when it refused,
  // in which case nothing was written.
  virtual bool record_and_write(TraceRecord record, std::function<void()> write) const = 0;
};

// Where outbound transfers are recorded. Shared between threads: every
// operation may be called from several threads at once.
class TraceabilitySink {
 public:
  virtual ~TraceabilitySink() = default;

  // The scope a sender hands its records and its send to instead of calling
  // try_record itself; none means the sender follows record_before_send.
  virtual std::shared_ptr<const AsrDispatchScope> dispatch_scope() const = 0;

  // Writes the record; the transfer may go ahead only on success.
  virtual std::expected<void, TraceUnrecorded> record(TraceRecord record) const = 0;
  // The operation the record-before-send rule uses.
  virtual std::expected<void, TraceUnrecorded> try_record(TraceRecord record) const = 0;
  // The timing of one finished call to a shared service: its round trip in ms and
  // its HTTP status (0 when no answer came). Never blocks or fails a send.
  virtual void round_trip(Route route, int64_t rtt_ms, uint16_t http_status) const = 0;
};

// The rule every sender follows: the record of the exact bytes about to leave
// is written first, and the bytes may leave only on success.
std::expected<void, TraceUnrecorded> record_before_send(const TraceabilitySink& sink, TraceRecord record);

}  // namespace ombrix_core::llm::traceability
