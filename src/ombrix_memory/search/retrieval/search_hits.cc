#include "ombrix_memory/search/retrieval/search_hits.h"

#include "ombrix_base/try.h"

namespace ombrix_memory::search::retrieval {
namespace {

std::expected<SearchHit, sqlite::SqliteError> read_hit(const sqlite::Statement& row, int64_t event_id, double score) {
  SearchHit hit{.event_id = event_id, .score = score};
  hit.ts = OMBRIX_TRY(row.column_int64(0));
  hit.source = OMBRIX_TRY(row.column_text(1));
  hit.app_bundle_id = OMBRIX_TRY(row.column_optional_text(2));
  hit.window_title = OMBRIX_TRY(row.column_optional_text(3));
  hit.content = OMBRIX_TRY(row.column_text(4));
  return hit;
}

}  // namespace

std::expected<std::vector<SearchHit>, sqlite::SqliteError> hydrate(
    sqlite::Connection& connection, std::span<const std::pair<int64_t, double>> scored_events) {
  auto statement = OMBRIX_TRY(connection.prepare_cached(
      "SELECT ts, source, app_bundle_id, window_title, content FROM event_log WHERE id = ?1"));
  std::vector<SearchHit> hits;
  for (const auto& [event_id, score] : scored_events) {
    statement.reset();
    if (!statement.bind(1, event_id)) continue;
    const auto found = statement.step();
    if (!found || !*found) continue;
    if (auto hit = read_hit(statement, event_id, score)) hits.push_back(std::move(*hit));
  }
  return hits;
}

}  // namespace ombrix_memory::search::retrieval
