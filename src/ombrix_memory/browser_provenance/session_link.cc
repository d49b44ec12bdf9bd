#include "ombrix_memory/browser_provenance/session_link.h"

#include <utility>
#include <vector>

#include "ombrix_base/try.h"
#include "ombrix_memory/browser_provenance/binding.h"
#include "ombrix_memory/browser_provenance/providers.h"
#include "ombrix_memory/browser_provenance/read.h"
#include "ombrix_memory/visual_browser_provenance.h"

namespace ombrix_memory::browser_provenance {

namespace {

// Stores a fresh attribution for a provenance verified before its event row changed.
std::expected<void, Error> rebind(sqlite::Connection& connection, int64_t event_id,
                                  const BrowserProvenance& provenance) {
  if (provenance.provider == kChromiumVisualProvider || provenance.provider == kFirefoxVisualProvider) {
    return visual_browser_provenance::rebind_event(connection, event_id, provenance);
  }
  auto bound = OMBRIX_TRY(binding(connection, event_id, provenance.host, provenance.provider, provenance.body_sha256));
  auto changed = OMBRIX_TRY(connection.execute(
      "UPDATE event_browser_provenance SET attribution_sha256=?2 WHERE event_id=?1", event_id, bound));
  if (changed != 1) return std::unexpected(refuse("provenance row vanished during re-binding"));
  return {};
}

std::expected<std::vector<int64_t>, sqlite::SqliteError> events_with_provenance(sqlite::Connection& connection,
                                                                                int64_t session_id) {
  return connection.query_rows(
      "SELECT p.event_id FROM event_browser_provenance p JOIN event_log e ON e.id=p.event_id WHERE e.session_id=?1\n"
      "             UNION SELECT p.event_id FROM visual_event_browser_provenance p JOIN event_log e ON "
      "e.id=p.event_id WHERE e.session_id=?1\n"
      "             ORDER BY event_id",
      [](const sqlite::Statement& row) { return row.column_int64(0); }, session_id);
}

}  // namespace

std::expected<void, Error> set_session_link_in(sqlite::Connection& connection, int64_t event_id, int64_t session_id) {
  auto provenance = OMBRIX_TRY(verify_stored(connection, event_id));
  auto changed = OMBRIX_TRY(connection.execute("UPDATE event_log SET session_id=?2 WHERE id=?1", event_id, session_id));
  if (changed == 0 || !provenance) return {};
  return rebind(connection, event_id, *provenance);
}

std::expected<void, Error> unlink_session_in(sqlite::Connection& connection, int64_t session_id) {
  auto ids = OMBRIX_TRY(events_with_provenance(connection, session_id));
  std::vector<std::pair<int64_t, BrowserProvenance>> verified;
  for (int64_t id : ids) {
    auto provenance = OMBRIX_TRY(verify_stored(connection, id));
    if (!provenance) return std::unexpected(refuse("listed provenance did not read back"));
    verified.emplace_back(id, std::move(*provenance));
  }
  OMBRIX_TRY(connection.execute("UPDATE event_log SET session_id=NULL WHERE session_id=?1", session_id));
  for (const auto& [id, provenance] : verified) {
    OMBRIX_TRY(rebind(connection, id, provenance));
  }
  return {};
}

}  // namespace ombrix_memory::browser_provenance
