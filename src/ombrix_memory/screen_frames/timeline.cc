#include "ombrix_memory/screen_frames/timeline.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "ombrix_base/try.h"
#include "ombrix_memory/screen_frames/sql_fragments.h"
#include "ombrix_memory/search/query/fts.h"
#include "ombrix_memory/search/terms/normalize.h"
#include "ombrix_memory/sqlite/collect_rows.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::screen_frames {

using ombrix_redact::unicode::trim_white_space;

namespace {

using sqlite::SqliteError;

constexpr std::string_view kAppFilter = "(?3 IS NULL OR f.app_bundle_id IN (SELECT value FROM json_each(?3)))";
constexpr std::string_view kWindow = "f.created_at_ms >= ?1 AND f.created_at_ms <= ?2";
constexpr std::string_view kHitFilter =
    "(f.event_id IN (SELECT id FROM timeline_hits) OR f.accessibility_event_id IN (SELECT id FROM timeline_hits))";

std::string like_pattern(std::string_view text) {
  std::string pattern = "%";
  for (char c : text) {
    if (c == '\\' || c == '%' || c == '_') pattern += '\\';
    pattern += c;
  }
  return pattern + "%";
}

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

std::string filtered_window() {
  return std::string(kWindow) + " AND " + std::string(kAppFilter);
}

// With words, the page is chosen on frame ids alone and only the chosen frames
// are joined to their events, so no picture page is read to decide membership.
std::string page_sql(const std::optional<WordExpression>& words, const std::string& where, const std::string& order) {
  const std::string columns = "SELECT " + std::string(sql::kSummaryColumns);
  const std::string joins(sql::kSummaryJoins);
  if (!words) return columns + " FROM screen_frames f" + joins + where + order + " LIMIT ?6";
  return timeline_hits_cte(6, words->like) + ", timeline_page(id) AS MATERIALIZED (SELECT f.id FROM screen_frames f" +
         where + " AND " + std::string(kHitFilter) + order + " LIMIT ?7) " + columns +
         " FROM timeline_page JOIN screen_frames f ON f.id = timeline_page.id" + joins + order;
}

}  // namespace

std::optional<WordExpression> timeline_expression(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return std::nullopt;
  if (search::terms::char_count(trimmed) >= 3) {
    if (auto match = search::query::fts_query(trimmed)) return WordExpression{std::move(*match), false};
  }
  return WordExpression{like_pattern(trimmed), true};
}

std::string timeline_hits_cte(int n, bool like) {
  const std::string where = " WHERE " + filtered_window();
  const std::string column = like ? "id" : "rowid";
  const std::string search = like ? "SELECT id FROM event_log WHERE content LIKE ?" + std::to_string(n) + " ESCAPE '\\'"
                                  : "SELECT rowid FROM event_fts WHERE event_fts MATCH ?" + std::to_string(n);
  return "WITH timeline_span(lo, hi) AS MATERIALIZED (SELECT min(link), max(link) FROM ("
         "SELECT f.event_id AS link FROM screen_frames f" + where +
         " UNION ALL SELECT f.accessibility_event_id FROM screen_frames f" + where +
         ")), timeline_hits(id) AS MATERIALIZED (" + search + " AND " + column +
         " >= (SELECT lo FROM timeline_span) AND " + column + " <= (SELECT hi FROM timeline_span))";
}

std::optional<std::string> timeline_app_filter_json(std::span<const std::string> apps) {
  std::string json;
  for (const std::string& app : apps) {
    if (trim_white_space(app).empty()) continue;
    json += json.empty() ? "[" : ",";
    append_json_string(json, app);
  }
  if (json.empty()) return std::nullopt;
  return json + "]";
}

std::expected<std::vector<FrameSummary>, SqliteError> timeline_page(sqlite::Connection& db,
                                                                    const TimelineQuery& query) {
  const std::optional<WordExpression> words = timeline_expression(query.text);
  const std::optional<std::string> apps = timeline_app_filter_json(query.apps);
  const std::string cursor = query.newer ? "f.created_at_ms > ?4 OR (f.created_at_ms = ?4 AND f.id > ?5)"
                                         : "f.created_at_ms < ?4 OR (f.created_at_ms = ?4 AND f.id < ?5)";
  const std::string order = query.newer ? " ORDER BY f.created_at_ms ASC, f.id ASC"
                                        : " ORDER BY f.created_at_ms DESC, f.id DESC";
  const std::string where = " WHERE " + filtered_window() + " AND (?4 IS NULL OR " + cursor + ") AND " +
                            std::string(sql::kVisible);
  std::optional<int64_t> cursor_ms, cursor_id;
  if (query.cursor) {
    cursor_ms = query.cursor->created_at_ms;
    cursor_id = query.cursor->id;
  }
  const auto limit = static_cast<int64_t>(std::min<uint64_t>(query.limit, std::numeric_limits<int64_t>::max()));
  auto statement = OMBRIX_TRY(db.prepare(page_sql(words, where, order)));
  OMBRIX_TRY(words ? statement.bind_all(query.start_ms, query.end_ms, apps, cursor_ms, cursor_id, words->text, limit)
                   : statement.bind_all(query.start_ms, query.end_ms, apps, cursor_ms, cursor_id, limit));

  auto page = sqlite::collect_rows(statement, map_summary);
  if (page && query.newer) std::reverse(page->begin(), page->end());
  return page;
}

std::expected<int64_t, SqliteError> timeline_count(sqlite::Connection& db, std::string_view text, int64_t start_ms,
                                                   int64_t end_ms, std::span<const std::string> apps) {
  const std::optional<WordExpression> words = timeline_expression(text);
  const std::string count = "SELECT count(*) FROM screen_frames f WHERE " + filtered_window() + " AND " +
                            std::string(sql::kVisible);
  const auto total = [](const sqlite::Statement& row) { return row.column_int64(0); };
  const std::optional<std::string> app_filter = timeline_app_filter_json(apps);
  if (!words) return db.query_row(count, total, start_ms, end_ms, app_filter);
  return db.query_row(timeline_hits_cte(4, words->like) + " " + count + " AND " + std::string(kHitFilter), total,
                      start_ms, end_ms, app_filter, words->text);
}

std::expected<std::vector<std::string>, SqliteError> timeline_apps(sqlite::Connection& db, int64_t start_ms,
                                                                   int64_t end_ms) {
  return db.query_rows(
      "SELECT DISTINCT f.app_bundle_id FROM screen_frames f WHERE f.created_at_ms >= ?1 AND f.created_at_ms <= ?2 "
      "AND f.app_bundle_id IS NOT NULL AND " +
          std::string(sql::kVisible) + " ORDER BY f.app_bundle_id COLLATE NOCASE",
      [](const sqlite::Statement& row) { return row.column_text(0); }, start_ms, end_ms);
}

}  // namespace ombrix_memory::screen_frames
