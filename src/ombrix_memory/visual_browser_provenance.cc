#include "ombrix_memory/visual_browser_provenance.h"

#include "ombrix_base/try.h"
#include "ombrix_memory/browser_provenance/canonical_json.h"
#include "ombrix_memory/browser_provenance/digest.h"
#include "ombrix_memory/browser_provenance/event_row.h"
#include "ombrix_memory/browser_provenance/providers.h"
#include "ombrix_memory/browser_provenance/stored_row.h"

namespace ombrix_memory::visual_browser_provenance {

namespace {

using browser_provenance::CanonicalArray;
using browser_provenance::refuse;

constexpr std::string_view kQualifyingEvent =
    "SELECT id, ts, source, kind, app_bundle_id, window_title, thread_key, session_id, display_id, window_bounds "
    "FROM event_log "
    "WHERE id = ?1 AND typeof(id) = 'integer' AND id > 0 AND typeof(ts) = 'integer' "
    "AND typeof(source) = 'text' AND source IN ('screen_ocr', 'screen_text') "
    "AND typeof(kind) = 'text' AND kind = 'text' "
    "AND typeof(app_bundle_id) = 'text' AND length(CAST(app_bundle_id AS BLOB)) BETWEEN 1 AND 64 "
    "AND typeof(window_title) = 'text' AND length(CAST(window_title AS BLOB)) BETWEEN 1 AND 16384 "
    "AND (thread_key IS NULL OR (typeof(thread_key) = 'text' AND length(CAST(thread_key AS BLOB)) <= 16384)) "
    "AND (session_id IS NULL OR (typeof(session_id) = 'integer' AND session_id > 0)) "
    "AND (display_id IS NULL OR typeof(display_id) = 'integer') "
    "AND (window_bounds IS NULL OR (typeof(window_bounds) = 'text' AND length(CAST(window_bounds AS BLOB)) <= 4096))";

// The visual provider that the text provider of an application calls for.
std::optional<std::string_view> visual_provider_for_app(std::string_view app_id) {
  auto text_provider = browser_provenance::provider_for_app(app_id);
  if (!text_provider) return std::nullopt;
  return *text_provider == browser_provenance::kFirefoxTextProvider ? browser_provenance::kFirefoxVisualProvider
                                                                    : browser_provenance::kChromiumVisualProvider;
}

bool is_visual_provider(std::string_view provider) {
  return provider == browser_provenance::kChromiumVisualProvider ||
         provider == browser_provenance::kFirefoxVisualProvider;
}

}  // namespace

std::expected<std::string, Error> event_binding(sqlite::Connection& connection, int64_t event_id,
                                                std::string_view provider, std::string_view host,
                                                std::string_view body_digest) {
  auto event = OMBRIX_TRY(connection.query_row(kQualifyingEvent, browser_provenance::read_attributed_event, event_id));
  if (visual_provider_for_app(event.app_bundle_id) != provider) {
    return std::unexpected(refuse("application does not match the visual provider"));
  }
  using browser_provenance::has_nul;
  if (has_nul(event.window_title) || (event.thread_key && has_nul(*event.thread_key)) ||
      (event.window_bounds && has_nul(*event.window_bounds))) {
    return std::unexpected(refuse("event title, thread key or window bounds contains NUL"));
  }
  const std::string event_digest = browser_provenance::digest(
      CanonicalArray().string("visual-event-attribution-v1").array(event.fields(true)).text());
  return browser_provenance::digest(
      CanonicalArray().string(provider).string(event_digest).string(host).string(body_digest).text());
}

std::expected<std::optional<BrowserProvenance>, Error> read_event(sqlite::Connection& connection, int64_t event_id) {
  auto stored = OMBRIX_TRY(
      browser_provenance::read_stored_row(connection, browser_provenance::ProvenanceTable::Visual, event_id));
  if (!stored) return std::optional<BrowserProvenance>();
  if (!stored->complete()) {
    return std::unexpected(sqlite::SqliteError::of(sqlite::SqliteErrorKind::InvalidColumnType,
                                                   "malformed visual browser provenance"));
  }
  auto provenance = OMBRIX_TRY(stored->well_formed());
  auto bound =
      OMBRIX_TRY(event_binding(connection, event_id, provenance.provider, provenance.host, provenance.body_sha256));
  if (bound != provenance.attribution_sha256) return std::unexpected(refuse("visual attribution does not match"));
  return std::optional<BrowserProvenance>(std::move(provenance));
}

std::expected<void, Error> rebind_event(sqlite::Connection& connection, int64_t event_id,
                                        const BrowserProvenance& provenance) {
  if (connection.is_autocommit()) return std::unexpected(refuse("visual re-binding needs a transaction"));
  if (!is_visual_provider(provenance.provider)) return std::unexpected(refuse("not a visual provider"));
  auto bound =
      OMBRIX_TRY(event_binding(connection, event_id, provenance.provider, provenance.host, provenance.body_sha256));
  auto changed = OMBRIX_TRY(connection.execute(
      "UPDATE visual_event_browser_provenance SET attribution_sha256=?2 WHERE event_id=?1 AND host=?3 AND "
      "COALESCE(source_provider,provider)=?4 AND body_sha256=?5",
      event_id, bound, provenance.host, provenance.provider, provenance.body_sha256));
  if (changed != 1) return std::unexpected(refuse("visual provenance row changed under the re-binding"));
  return {};
}

}  // namespace ombrix_memory::visual_browser_provenance
