#include "ombrix_memory/event_log/batch_reads.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ombrix_base/try.h"
#include "ombrix_memory/sqlite/row_columns.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::event_log {
namespace {

// A row that does not have the shape the table declares counts as absent.
#define OMBRIX_VALID_EVENT_ROW                                                                                  \
  "typeof(id) = 'integer' AND typeof(ts) = 'integer' AND typeof(last_seen_at) = 'integer' "                    \
  "AND typeof(dwell_ms) = 'integer' "                                                                          \
  "AND typeof(source) = 'text' AND length(CAST(source AS BLOB)) BETWEEN 1 AND 4096 "                           \
  "AND typeof(kind) = 'text' AND length(CAST(kind AS BLOB)) BETWEEN 1 AND 4096 "                               \
  "AND (app_bundle_id IS NULL OR (typeof(app_bundle_id) = 'text' AND length(CAST(app_bundle_id AS BLOB)) <= 16384)) " \
  "AND (window_title IS NULL OR (typeof(window_title) = 'text' AND length(CAST(window_title AS BLOB)) <= 16384)) "    \
  "AND (thread_key IS NULL OR (typeof(thread_key) = 'text' AND length(CAST(thread_key AS BLOB)) <= 16384)) "          \
  "AND (display_id IS NULL OR typeof(display_id) = 'integer')"

// The row still holds exactly what the metadata read found.
#define OMBRIX_UNCHANGED_EVENT_ROW                                                                          \
  "id = ?1 AND ts = ?2 AND last_seen_at = ?3 AND source IS ?4 COLLATE BINARY AND kind IS ?5 COLLATE BINARY " \
  "AND app_bundle_id IS ?6 COLLATE BINARY AND window_title IS ?7 COLLATE BINARY "                          \
  "AND thread_key IS ?8 COLLATE BINARY AND dwell_ms = ?9 AND display_id IS ?10 AND " OMBRIX_VALID_EVENT_ROW

constexpr std::string_view kMetadataSql =
    "SELECT id, ts, last_seen_at, source, kind, app_bundle_id, window_title, thread_key, dwell_ms, display_id "
    "FROM event_log WHERE id = ?1 AND " OMBRIX_VALID_EVENT_ROW;
constexpr std::string_view kContentTypeSql = "SELECT typeof(content) FROM event_log WHERE " OMBRIX_UNCHANGED_EVENT_ROW;
constexpr std::string_view kContentSql = "SELECT content FROM event_log WHERE " OMBRIX_UNCHANGED_EVENT_ROW;

#undef OMBRIX_UNCHANGED_EVENT_ROW
#undef OMBRIX_VALID_EVENT_ROW

bool has_nul(const std::optional<std::string>& text) { return text && text->find('\0') != std::string::npos; }

bool has_nul(const EventMetadata& m) {
  return has_nul(m.source) || has_nul(m.kind) || has_nul(m.app_bundle_id) || has_nul(m.window_title) ||
         has_nul(m.thread_key);
}

std::unexpected<MemoryError> unavailable(int64_t id, std::string reason) {
  return std::unexpected(MemoryError(MemoryError::BatchInputUnavailable{id, std::move(reason)}));
}

// The first `max_chars` characters of `text`.
std::string_view char_prefix(std::string_view text, uint64_t max_chars) {
  size_t end = 0;
  for (uint64_t taken = 0; taken < max_chars && end < text.size(); ++taken) {
    end += ombrix_redact::unicode::decode_at(text, end).length;
  }
  return text.substr(0, end);
}

// One text column of the row guarded by the metadata just read; none when the
// guard no longer matches.
std::expected<std::optional<std::string>, sqlite::SqliteError> guarded_text(sqlite::Connection& db,
                                                                            std::string_view sql,
                                                                            const EventMetadata& m) {
  return db.query_optional_row(
      sql, [](const sqlite::Statement& row) { return row.column_text(0); }, m.id, m.ts, m.last_seen_at, m.source,
      m.kind, m.app_bundle_id, m.window_title, m.thread_key, m.dwell_ms, m.display_id);
}

}  // namespace

std::expected<EventMetadata, sqlite::SqliteError> event_metadata_from_row(const sqlite::Statement& row) {
  sqlite::RowColumns columns(row);
  EventMetadata m{columns.integer(0),       columns.integer(1),       columns.integer(2),
                  columns.text(3),          columns.text(4),          columns.optional_text(5),
                  columns.optional_text(6), columns.optional_text(7), columns.integer(8),
                  columns.optional_integer(9)};
  if (columns.error()) return std::unexpected(*columns.error());
  return m;
}

std::expected<PartitionedEvents, MemoryError> partition_events_by_ids(sqlite::Connection& db,
                                                                      std::span<const int64_t> ids) {
  PartitionedEvents partitions;
  for (int64_t id : ids) {
    auto metadata = OMBRIX_TRY(db.query_optional_row(kMetadataSql, event_metadata_from_row, id));
    if (!metadata) return unavailable(id, "is missing or malformed");
    if (has_nul(*metadata)) return unavailable(id, "holds a NUL character in its metadata");
    auto type = OMBRIX_TRY(guarded_text(db, kContentTypeSql, *metadata));
    if (type != "text") return unavailable(id, "changed or its body is not text");
    auto body = OMBRIX_TRY(guarded_text(db, kContentSql, *metadata));
    if (!body) return unavailable(id, "changed while read");
    EventMetadata& m = *metadata;
    push_partitioned_event(partitions,
                           BatchEventMeta{m.id, m.ts, std::move(m.source), std::move(m.kind),
                                          std::move(m.app_bundle_id), std::move(m.window_title)},
                           std::move(*body));
  }
  return partitions;
}

std::expected<BatchEventText, sqlite::SqliteError> batch_event_text(sqlite::Connection& db, int64_t id,
                                                                   uint64_t max_chars) {
  struct Row {
    std::string content, source, kind;
  };
  auto row = OMBRIX_TRY(db.query_optional_row(
      "SELECT content, source, kind FROM event_log WHERE id = ?1",
      [](const sqlite::Statement& r) -> std::expected<Row, sqlite::SqliteError> {
        sqlite::RowColumns columns(r);
        Row read{columns.text(0), columns.text(1), columns.text(2)};
        if (columns.error()) return std::unexpected(*columns.error());
        return read;
      },
      id));
  if (!row) return BatchEventText{id, std::nullopt};
  if (!is_batch_eligible(row->source, row->kind)) return BatchEventText{id, std::nullopt};
  return BatchEventText{id, std::string(char_prefix(row->content, max_chars))};
}

}  // namespace ombrix_memory::event_log
