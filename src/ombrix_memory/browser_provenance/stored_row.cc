#include "ombrix_memory/browser_provenance/stored_row.h"

#include <string_view>
#include <utility>

#include "ombrix_base/try.h"
#include "ombrix_memory/browser_provenance/digest.h"
#include "ombrix_memory/browser_provenance/host.h"
#include "ombrix_memory/browser_provenance/providers.h"

namespace ombrix_memory::browser_provenance {

namespace {

// ?2 is the provider the table allows in `provider`, ?3 the one it allows in `source_provider`.
constexpr std::string_view kScreenedColumns =
    "SELECT CASE WHEN typeof(host) = 'text' AND length(CAST(host AS BLOB)) BETWEEN 1 AND 253 THEN host END, "
    "CASE WHEN provider = ?2 AND (source_provider IS NULL OR source_provider = ?3) "
    "THEN COALESCE(source_provider, provider) END, "
    "CASE WHEN typeof(attribution_sha256) = 'text' AND length(CAST(attribution_sha256 AS BLOB)) = 64 "
    "THEN attribution_sha256 END, "
    "CASE WHEN typeof(body_sha256) = 'text' AND length(CAST(body_sha256 AS BLOB)) = 64 THEN body_sha256 END ";

std::string query_for(ProvenanceTable table) {
  const std::string_view from = table == ProvenanceTable::Text ? "FROM event_browser_provenance "
                                                               : "FROM visual_event_browser_provenance ";
  return std::string(kScreenedColumns) + std::string(from) + "WHERE event_id = ?1 AND typeof(event_id) = 'integer'";
}

}  // namespace

std::expected<BrowserProvenance, Error> StoredRow::well_formed() const {
  if (!canonical_host(*host)) return std::unexpected(refuse("host is not canonical"));
  if (!is_digest_text(*attribution_sha256) || !is_digest_text(*body_sha256)) {
    return std::unexpected(refuse("stored digest is not lower-case hexadecimal"));
  }
  return BrowserProvenance{*host, *provider, *attribution_sha256, *body_sha256};
}

std::expected<std::optional<StoredRow>, sqlite::SqliteError> read_stored_row(sqlite::Connection& connection,
                                                                            ProvenanceTable table, int64_t event_id) {
  const bool text = table == ProvenanceTable::Text;
  auto statement = OMBRIX_TRY(connection.prepare(query_for(table)));
  OMBRIX_TRY(statement.bind_all(event_id, text ? kChromiumTextProvider : kChromiumVisualProvider,
                                text ? kFirefoxTextProvider : kFirefoxVisualProvider));
  auto found = OMBRIX_TRY(statement.step());
  if (!found) return std::optional<StoredRow>();
  StoredRow row;
  for (auto [column, field] : {std::pair{0, &row.host}, std::pair{1, &row.provider},
                               std::pair{2, &row.attribution_sha256}, std::pair{3, &row.body_sha256}}) {
    *field = OMBRIX_TRY(statement.column_optional_text(column));
  }
  return row;
}

}  // namespace ombrix_memory::browser_provenance
