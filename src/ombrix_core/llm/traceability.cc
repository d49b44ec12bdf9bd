#include "ombrix_core/llm/traceability.h"

#include "ombrix_memory/event_log/content_hash.h"

namespace ombrix_core::llm::traceability {

std::string_view route_name(Route route) {
  switch (route) {
    case Route::BatchApi: return "batch_api";
    case Route::BatchRelay: return "batch_relay";
    case Route::MessagesApi: return "messages_api";
    case Route::LiveRelay: return "live_relay";
    case Route::Mcp: return "mcp";
    case Route::Composio: return "composio";
    case Route::Billing: return "billing";
    case Route::Asr: return "asr";
    case Route::LocalAgent: return "local_agent";
    case Route::Support: return "support";
    case Route::Web: return "web";
  }
  return "";
}

std::string_view kind_name(Kind kind) {
  switch (kind) {
    case Kind::Egress: return "egress";
    case Kind::Retry: return "retry";
    case Kind::FellBack: return "fell_back";
  }
  return "";
}

TraceRecord TraceRecord::for_chunk(Route route, std::string purpose, std::string destination, std::string_view payload,
                                   bool third_party) {
  return TraceRecord{.route = route,
                     .purpose = std::move(purpose),
                     .destination = std::move(destination),
                     .chunk_bytes = payload.size(),
                     // The log keys payloads the way the event log keys texts.
                     .chunk_xxh64 = ombrix_memory::event_log::content_hash(payload),
                     .third_party = third_party,
                     .kind = Kind::Egress,
                     .url = std::nullopt};
}

std::expected<void, TraceUnrecorded> record_before_send(const TraceabilitySink& sink, TraceRecord record) {
  return sink.try_record(std::move(record));
}

}  // namespace ombrix_core::llm::traceability
