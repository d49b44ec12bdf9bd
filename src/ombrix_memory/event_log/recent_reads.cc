#include "ombrix_memory/event_log/recent_reads.h"

#include <algorithm>

#include "ombrix_memory/event_log/write.h"
#include "ombrix_memory/sqlite/row_columns.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::event_log {

using ombrix_redact::unicode::trim_white_space;

namespace {

std::expected<HashedBody, sqlite::SqliteError> hashed_body(const sqlite::Statement& row) {
  sqlite::RowColumns columns(row);
  HashedBody body{columns.text(0), columns.text(1)};
  if (columns.error()) return std::unexpected(*columns.error());
  return body;
}

}  // namespace

std::expected<std::vector<RecentEventPreview>, sqlite::SqliteError> recent_previews_by_source(
    sqlite::Connection& db, std::string_view source, int64_t limit, int64_t preview_chars) {
  return db.query_rows(
      "SELECT id, ts, app_bundle_id, window_title, substr(content, 1, ?3), length(content), dwell_ms, display_id "
      "FROM event_log WHERE source = ?1 ORDER BY id DESC LIMIT ?2",
      [](const sqlite::Statement& row) -> std::expected<RecentEventPreview, sqlite::SqliteError> {
        sqlite::RowColumns columns(row);
        RecentEventPreview preview{columns.integer(0),       columns.integer(1),
                                   columns.optional_text(2), columns.optional_text(3),
                                   std::string(trim_white_space(columns.text(4))), columns.integer(5),
                                   columns.integer(6),       columns.optional_integer(7)};
        if (columns.error()) return std::unexpected(*columns.error());
        return preview;
      },
      source, limit, std::max<int64_t>(preview_chars, 1));
}

std::expected<std::vector<int64_t>, sqlite::SqliteError> recent_ids_by_source(sqlite::Connection& db,
                                                                              std::string_view source, int64_t limit) {
  return db.query_rows(
      "SELECT id FROM event_log WHERE source = ?1 ORDER BY id DESC LIMIT ?2",
      [](const sqlite::Statement& row) { return row.column_int64(0); }, source, limit);
}

std::expected<std::vector<HashedBody>, sqlite::SqliteError> recent_bodies_for_collapse(
    sqlite::Connection& db, std::string_view source, std::optional<std::string_view> app_bundle_id, int64_t limit) {
  // On the capture write path: every screen capture reads these, so the statements stay prepared.
  if (is_screen_source(source)) {
    return db.query_rows_cached(
        "SELECT content_hash, content FROM event_log WHERE source = ?1 AND app_bundle_id IS ?2 ORDER BY id DESC "
        "LIMIT ?3",
        hashed_body, source, app_bundle_id, limit);
  }
  return db.query_rows_cached(
      "SELECT content_hash, content FROM event_log WHERE source = ?1 ORDER BY id DESC LIMIT ?2", hashed_body, source,
      limit);
}

}  // namespace ombrix_memory::event_log
