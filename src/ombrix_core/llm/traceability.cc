#include "ombrix_core/llm/traceability.h"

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

}  // namespace ombrix_core::llm::traceability
