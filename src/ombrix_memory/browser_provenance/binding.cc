#include "ombrix_memory/browser_provenance/binding.h"

#include "ombrix_base/try.h"
#include "ombrix_memory/browser_provenance/canonical_json.h"
#include "ombrix_memory/browser_provenance/digest.h"
#include "ombrix_memory/browser_provenance/event_row.h"
#include "ombrix_memory/browser_provenance/providers.h"

namespace ombrix_memory::browser_provenance {

namespace {

// Each column is screened in the query, so a row the capture could not have
// written never gets a digest.
constexpr std::string_view kQualifyingEvent =
    "SELECT id, ts, source, kind, app_bundle_id, window_title, thread_key, session_id, display_id FROM event_log "
    "WHERE id = ?1 AND typeof(id) = 'integer' AND id > 0 AND typeof(ts) = 'integer' "
    "AND typeof(source) = 'text' AND source = 'capture' AND typeof(kind) = 'text' AND kind = 'text' "
    "AND typeof(app_bundle_id) = 'text' AND length(CAST(app_bundle_id AS BLOB)) BETWEEN 1 AND 64 "
    "AND typeof(window_title) = 'text' AND length(CAST(window_title AS BLOB)) BETWEEN 1 AND 16384 "
    "AND (thread_key IS NULL OR (typeof(thread_key) = 'text' AND length(CAST(thread_key AS BLOB)) <= 16384)) "
    "AND (session_id IS NULL OR (typeof(session_id) = 'integer' AND session_id > 0)) "
    "AND (display_id IS NULL OR typeof(display_id) = 'integer')";

}  // namespace

std::expected<std::string, Error> binding(sqlite::Connection& connection, int64_t event_id, std::string_view host,
                                          std::string_view provider, std::string_view body_digest) {
  auto event = OMBRIX_TRY(connection.query_row(kQualifyingEvent, read_attributed_event, event_id));
  if (provider_for_app(event.app_bundle_id) != provider) {
    return std::unexpected(refuse("application does not match the provider"));
  }
  if (has_nul(event.window_title) || (event.thread_key && has_nul(*event.thread_key))) {
    return std::unexpected(refuse("event title or thread key contains NUL"));
  }
  const std::string event_digest =
      digest(CanonicalArray().string("event-browser-attribution-v1").array(event.fields(false)).text());
  return digest(CanonicalArray()
                    .string("event-browser-source-v1")
                    .string(event_digest)
                    .string(host)
                    .string(provider)
                    .string(body_digest)
                    .text());
}

}  // namespace ombrix_memory::browser_provenance
