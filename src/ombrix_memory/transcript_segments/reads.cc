#include "ombrix_memory/transcript_segments/reads.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "ombrix_base/try.h"
#include "ombrix_memory/transcript_segments/utf8_columns.h"

namespace ombrix_memory::transcript_segments {

namespace {

using sqlite::SqliteError;
using sqlite::Statement;

std::optional<CaptureOrigin> capture_origin(std::string_view origin) {
  if (origin == "asr_microphone") return CaptureOrigin::Microphone;
  if (origin == "asr_system") return CaptureOrigin::System;
  return std::nullopt;
}

// Columns: id, ts, speaker, text, original_text, edited_at, excluded, origin.
constexpr std::string_view kEditableColumns =
    "SELECT id, ts, speaker, text, original_text, edited_at, excluded, origin FROM transcript_segments ";

std::expected<EditableSegment, SqliteError> editable_row(const Statement& row) {
  const int64_t id = OMBRIX_TRY(row.column_int64(0));
  const int64_t ts = OMBRIX_TRY(row.column_int64(1));
  std::optional<std::string> speaker = OMBRIX_TRY(optional_utf8_column(row, 2));
  std::string text = OMBRIX_TRY(utf8_column(row, 3));
  std::optional<std::string> original_text = OMBRIX_TRY(optional_utf8_column(row, 4));
  const std::optional<int64_t> edited_at = OMBRIX_TRY(row.column_optional_int64(5));
  const int64_t excluded = OMBRIX_TRY(row.column_int64(6));
  const std::string origin = OMBRIX_TRY(row.column_text(7));
  return EditableSegment{.capture_origin = capture_origin(origin),
                         .id = id,
                         .ts = ts,
                         .speaker = std::move(speaker),
                         .text = std::move(text),
                         .original_text = std::move(original_text),
                         .edited_at = edited_at,
                         .excluded = excluded != 0};
}

}  // namespace

std::expected<std::vector<SessionLine>, SqliteError> for_session(sqlite::Connection& connection,
                                                                 int64_t session_id) {
  return connection.query_rows(
      "SELECT ts, speaker, text, confidence FROM transcript_segments "
      "WHERE session_id = ?1 AND excluded = 0 ORDER BY ts, id",
      [](const Statement& row) -> std::expected<SessionLine, SqliteError> {
        return SessionLine{.ts = OMBRIX_TRY(row.column_int64(0)),
                           .speaker = OMBRIX_TRY(optional_utf8_column(row, 1)),
                           .text = OMBRIX_TRY(utf8_column(row, 2)),
                           .confidence = OMBRIX_TRY(row.column_double(3))};
      },
      session_id);
}

std::expected<std::vector<EditableSegment>, SqliteError> page_for_session(sqlite::Connection& connection,
                                                                          int64_t session_id,
                                                                          std::optional<Position> cursor,
                                                                          bool forward, uint32_t limit) {
  constexpr int64_t kEnd = std::numeric_limits<int64_t>::max();
  const Position from = cursor.value_or(Position{kEnd, kEnd});
  const int64_t rows = std::clamp<uint32_t>(limit, 1, kMaxPageRows);
  const std::string sql =
      std::string(kEditableColumns) +
      "WHERE session_id = ?1 AND excluded = 0 AND trim(text) <> '' AND (ts, id) " + (forward ? ">" : "<") +
      " (?2, ?3) ORDER BY ts " + (forward ? "ASC" : "DESC") + ", id " + (forward ? "ASC" : "DESC") + " LIMIT ?4";
  auto page = connection.query_rows(sql, editable_row, session_id, from.ts, from.id, rows);
  if (page && !forward) std::reverse(page->begin(), page->end());
  return page;
}

std::expected<std::vector<EditableSegment>, SqliteError> editable_for_session(sqlite::Connection& connection,
                                                                             int64_t session_id) {
  return connection.query_rows(std::string(kEditableColumns) + "WHERE session_id = ?1 ORDER BY ts, id", editable_row,
                               session_id);
}

std::expected<std::vector<StoredSegment>, SqliteError> with_ids_for_session(sqlite::Connection& connection,
                                                                           int64_t session_id) {
  return connection.query_rows(
      "SELECT id, ts, speaker, text FROM transcript_segments "
      "WHERE session_id = ?1 AND excluded = 0 AND origin <> 'system_notice' ORDER BY ts, id",
      [](const Statement& row) -> std::expected<StoredSegment, SqliteError> {
        return StoredSegment{.id = OMBRIX_TRY(row.column_int64(0)),
                             .ts = OMBRIX_TRY(row.column_int64(1)),
                             .speaker = OMBRIX_TRY(optional_utf8_column(row, 2)),
                             .text = OMBRIX_TRY(utf8_column(row, 3))};
      },
      session_id);
}

}  // namespace ombrix_memory::transcript_segments
