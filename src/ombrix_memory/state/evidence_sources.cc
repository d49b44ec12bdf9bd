#include "ombrix_memory/state/evidence_sources.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <array>
#include <limits>
#include <string_view>

#include "ombrix_base/try.h"
#include "ombrix_memory/sqlite/row_columns.h"

namespace ombrix_memory::state {
namespace {

using sqlite::RowColumns;
using sqlite::SqliteError;
using sqlite::Statement;

// Only screen captures say which application the words were on.
constexpr std::string_view kSourceApp = "CASE WHEN e.source IN ('capture', 'screen_ocr') THEN e.app_bundle_id END";

std::expected<EvidenceSource, SqliteError> read_source(RowColumns& columns, int first) {
  return columns.checked(
      EvidenceSource{columns.text(first), columns.optional_text(first + 1), columns.integer(first + 2)});
}

int64_t as_sql_limit(size_t limit) {
  return static_cast<int64_t>(std::min<uint64_t>(limit, std::numeric_limits<int64_t>::max()));
}

}  // namespace

nlohmann::ordered_json to_json(const EvidenceSource& source) {
  nlohmann::ordered_json json;
  json["source"] = source.source;
  if (source.app_bundle_id) json["app_bundle_id"] = *source.app_bundle_id;
  json["count"] = source.count;
  return json;
}

std::expected<std::vector<EvidenceSource>, SqliteError> evidence_sources(sqlite::Connection& connection,
                                                                         StateTable table, int64_t row_id,
                                                                         size_t limit) {
  // The limit is an expression because SQLite re-prepares a statement at every bind of a bare LIMIT parameter.
  static const std::string kSql = fmt::format(
      "SELECT e.source, {} AS app, count(*) AS n "
      "FROM state_provenance p JOIN event_log e ON e.id = p.event_id "
      "WHERE p.state_table = ?1 AND p.state_id = ?2 "
      "GROUP BY e.source, app ORDER BY n DESC, e.source, app LIMIT CAST(?3 AS INTEGER)",
      kSourceApp);
  return connection.query_rows_cached(
      kSql,
      [](const Statement& row) {
        RowColumns columns(row);
        return read_source(columns, 0);
      },
      table.name(), row_id, as_sql_limit(limit));
}

std::expected<std::unordered_map<int64_t, std::vector<EvidenceSource>>, SqliteError> evidence_sources_many(
    sqlite::Connection& connection, StateTable table, std::span<const int64_t> row_ids, size_t limit) {
  std::unordered_map<int64_t, std::vector<EvidenceSource>> sources;
  if (row_ids.empty()) return sources;
  std::string placeholders;
  for (size_t i = 0; i < row_ids.size(); ++i) placeholders += i == 0 ? "?" : ",?";
  auto groups = OMBRIX_TRY(
      connection.prepare(fmt::format("SELECT p.state_id, e.source, {} AS app, count(*) AS n "
                                     "FROM state_provenance p JOIN event_log e ON e.id = p.event_id "
                                     "WHERE p.state_table = ?1 AND p.state_id IN ({}) "
                                     "GROUP BY p.state_id, e.source, app ORDER BY p.state_id, n DESC, e.source, app",
                                     kSourceApp, placeholders)));
  OMBRIX_TRY(groups.bind(1, table.name()));
  for (size_t i = 0; i < row_ids.size(); ++i) OMBRIX_TRY(groups.bind(static_cast<int>(i) + 2, row_ids[i]));
  while (OMBRIX_TRY(groups.step())) {
    RowColumns columns(groups);
    const int64_t row_id = columns.integer(0);
    EvidenceSource group = OMBRIX_TRY(read_source(columns, 1));
    std::vector<EvidenceSource>& of_row = sources[row_id];
    if (of_row.size() < limit) of_row.push_back(std::move(group));
  }
  return sources;
}

}  // namespace ombrix_memory::state
