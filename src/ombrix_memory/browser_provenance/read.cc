#include "ombrix_memory/browser_provenance/read.h"

#include <string>
#include <utility>

#include "ombrix_memory/browser_provenance/binding.h"
#include "ombrix_memory/browser_provenance/stored_row.h"
#include "ombrix_memory/visual_browser_provenance.h"

namespace ombrix_memory::browser_provenance {

std::expected<std::optional<BrowserProvenance>, Error> read(sqlite::Connection& connection, int64_t event_id) {
  auto stored = read_stored_row(connection, ProvenanceTable::Text, event_id);
  if (!stored) return std::unexpected(stored.error());
  if (!*stored) return visual_browser_provenance::read_event(connection, event_id);
  if (!(*stored)->complete()) return std::unexpected(refuse("malformed browser provenance row"));
  auto provenance = (*stored)->well_formed();
  if (!provenance) return std::unexpected(provenance.error());
  auto bound = binding(connection, event_id, provenance->host, provenance->provider, provenance->body_sha256);
  if (!bound) return std::unexpected(bound.error());
  if (*bound != provenance->attribution_sha256) return std::unexpected(refuse("attribution does not match"));
  auto visual = visual_browser_provenance::read_event(connection, event_id);
  if (!visual) return std::unexpected(visual.error());
  if (*visual) return std::unexpected(refuse("event carries both a text and a visual provenance"));
  return std::optional<BrowserProvenance>(std::move(*provenance));
}

std::expected<std::optional<BrowserProvenance>, Error> verify_stored(sqlite::Connection& connection,
                                                                     int64_t event_id) {
  auto provenance = read(connection, event_id);
  if (!provenance || !*provenance) return provenance;
  auto body = connection.query_row(
      "SELECT content FROM event_log WHERE id=?1 AND typeof(content)='text' AND length(CAST(content AS BLOB))<=?2",
      [](const sqlite::Statement& row) { return row.column_text(0); }, event_id, static_cast<int64_t>(kMaxBodyBytes));
  if (!body) return std::unexpected(body.error());
  if (auto checked = (*provenance)->verify_body(*body); !checked) return std::unexpected(checked.error());
  return provenance;
}

}  // namespace ombrix_memory::browser_provenance
