#include "ombrix_memory/browser_provenance/read.h"

#include <string>
#include <utility>

#include "ombrix_base/try.h"
#include "ombrix_memory/browser_provenance/binding.h"
#include "ombrix_memory/browser_provenance/stored_row.h"
#include "ombrix_memory/visual_browser_provenance.h"

namespace ombrix_memory::browser_provenance {

std::expected<std::optional<BrowserProvenance>, Error> read(sqlite::Connection& connection, int64_t event_id) {
  auto stored = OMBRIX_TRY(read_stored_row(connection, ProvenanceTable::Text, event_id));
  if (!stored) return visual_browser_provenance::read_event(connection, event_id);
  if (!stored->complete()) return std::unexpected(refuse("malformed browser provenance row"));
  auto provenance = OMBRIX_TRY(stored->well_formed());
  auto bound = OMBRIX_TRY(binding(connection, event_id, provenance.host, provenance.provider, provenance.body_sha256));
  if (bound != provenance.attribution_sha256) return std::unexpected(refuse("attribution does not match"));
  auto visual = OMBRIX_TRY(visual_browser_provenance::read_event(connection, event_id));
  if (visual) return std::unexpected(refuse("event carries both a text and a visual provenance"));
  return std::optional<BrowserProvenance>(std::move(provenance));
}

std::expected<std::optional<BrowserProvenance>, Error> verify_stored(sqlite::Connection& connection,
                                                                     int64_t event_id) {
  auto provenance = OMBRIX_TRY(read(connection, event_id));
  if (!provenance) return std::nullopt;
  auto body = OMBRIX_TRY(connection.query_row(
      "SELECT content FROM event_log WHERE id=?1 AND typeof(content)='text' AND length(CAST(content AS BLOB))<=?2",
      [](const sqlite::Statement& row) { return row.column_text(0); }, event_id, static_cast<int64_t>(kMaxBodyBytes)));
  OMBRIX_TRY(provenance->verify_body(body));
  return provenance;
}

}  // namespace ombrix_memory::browser_provenance
