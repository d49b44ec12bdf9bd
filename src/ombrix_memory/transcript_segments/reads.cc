#include "ombrix_memory/transcript_segments/reads.h"

#include <algorithm>
#include <limits>
#include <string_view>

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
  auto id = row.column_int64(0);
  if (!id) return std::unexpected(id.error());
  auto ts = row.column_int64(1);
  if (!ts) return std::unexpected(ts.error());
  auto speaker = optional_utf8_column(row, 2);
  if (!speaker) return std::unexpected(speaker.error());
  auto text = utf8_column(row, 3);
  if (!text) return std::unexpected(text.error());
  auto original_text = optional_utf8_column(row, 4);
  if (!original_text) return std::unexpected(original_text.error());
  auto edited_at = row.column_optional_int64(5);
  if (!edited_at) return std::unexpected(edited_at.error());
  auto excluded = row.column_int64(6);
  if (!excluded) return std::unexpected(excluded.error());
  auto origin = row.column_text(7);
  if (!origin) return std::unexpected(origin.error());
  return EditableSegment{.capture_origin = capture_origin(*origin),
                         .id = *id,
                         .ts = *ts,
                         .speaker = std::move(*speaker),
                         .text = std::move(*text),
                         .original_text = std::move(*original_text),
                         .edited_at = *edited_at,
                         .excluded = *excluded != 0};
}

}  // namespace

std::expected<std::vector<SessionLine>, SqliteError> for_session(sqlite::Connection& connection,
                                                                 int64_t session_id) {
  return connection.query_rows(
      "SELECT ts, speaker, text, confidence FROM transcript_segments "
      "WHERE session_id = ?1 AND excluded = 0 ORDER BY ts, id",
      [](const Statement& row) -> std::expected<SessionLine, SqliteError> {
        auto ts = row.column_int64(0);
        if (!ts) return std::unexpected(ts.error());
        auto speaker = optional_utf8_column(row, 1);
        if (!speaker) return std::unexpected(speaker.error());
        auto text = utf8_column(row, 2);
        if (!text) return std::unexpected(text.error());
        auto confidence = row.column_double(3);
        if (!confidence) return std::unexpected(confidence.error());
        return SessionLine{.ts = *ts, .speaker = std::move(*speaker), .text = std::move(*text),
                           .confidence = *confidence};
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
        auto id = row.column_int64(0);
        if (!id) return std::unexpected(id.error());
        auto ts = row.column_int64(1);
        if (!ts) return std::unexpected(ts.error());
        auto speaker = optional_utf8_column(row, 2);
        if (!speaker) return std::unexpected(speaker.error());
        auto text = utf8_column(row, 3);
        if (!text) return std::unexpected(text.error());
        return StoredSegment{.id = *id, .ts = *ts, .speaker = std::move(*speaker), .text = std::move(*text)};
      },
      session_id);
}

}  // namespace ombrix_memory::transcript_segments
