#include "ombrix_memory/screen_frames/store.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "ombrix_base/try.h"
#include "ombrix_memory/screen_frames/sql_fragments.h"

namespace ombrix_memory::screen_frames {

namespace {

using sqlite::SqliteError;

std::string summary_select() {
  return std::string("SELECT ") + std::string(sql::kSummaryColumns);
}

uint32_t to_u32_or_zero(int64_t value) {
  return value >= 0 && value <= std::numeric_limits<uint32_t>::max() ? static_cast<uint32_t>(value) : 0;
}

std::expected<uint32_t, SqliteError> u32_column(const sqlite::Statement& row, int column) {
  return to_u32_or_zero(OMBRIX_TRY(row.column_int64(column)));
}

std::expected<std::optional<FocusRect>, SqliteError> focus_columns(const sqlite::Statement& row, int first) {
  std::optional<int64_t> values[4];
  for (int i = 0; i < 4; ++i) values[i] = OMBRIX_TRY(row.column_optional_int64(first + i));
  for (const auto& value : values) {
    if (!value) return std::optional<FocusRect>();
  }
  return FocusRect{to_u32_or_zero(*values[0]), to_u32_or_zero(*values[1]), to_u32_or_zero(*values[2]),
                   to_u32_or_zero(*values[3])};
}

std::expected<FrameStats, SqliteError> stats_row(const sqlite::Statement& row) {
  return FrameStats{OMBRIX_TRY(row.column_int64(0)), OMBRIX_TRY(row.column_optional_int64(1)),
                    OMBRIX_TRY(row.column_int64(2))};
}

std::expected<bool, SqliteError> changed_one(std::expected<int64_t, SqliteError> changes) {
  return OMBRIX_TRY(changes) == 1;
}

}  // namespace

std::expected<int64_t, SqliteError> insert(sqlite::Connection& db, const NewFrame& frame) {
  auto focus_value = [&](uint32_t FocusRect::*field) -> std::optional<int64_t> {
    if (!frame.focus) return std::nullopt;
    return static_cast<int64_t>((*frame.focus).*field);
  };
  OMBRIX_TRY(db.execute(
      "INSERT INTO screen_frames (created_at_ms, event_id, accessibility_event_id, app_bundle_id, window_title, "
      "display_id, width, height, mime, bytes, focus_x, focus_y, focus_width, focus_height) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'image/jpeg', ?9, ?10, ?11, ?12, ?13)",
      frame.created_at_ms, frame.event_id, frame.accessibility_event_id, frame.app_bundle_id, frame.window_title,
      frame.display_id, static_cast<int64_t>(frame.width), static_cast<int64_t>(frame.height), frame.bytes,
      focus_value(&FocusRect::x), focus_value(&FocusRect::y), focus_value(&FocusRect::width),
      focus_value(&FocusRect::height)));
  return db.last_insert_rowid();
}

std::expected<FrameSummary, SqliteError> map_summary(const sqlite::Statement& row) {
  FrameSummary frame;
  frame.id = OMBRIX_TRY(row.column_int64(0));
  frame.created_at_ms = OMBRIX_TRY(row.column_int64(1));
  frame.event_id = OMBRIX_TRY(row.column_optional_int64(2));
  frame.accessibility_event_id = OMBRIX_TRY(row.column_optional_int64(3));
  frame.app_bundle_id = OMBRIX_TRY(row.column_optional_text(4));
  frame.window_title = OMBRIX_TRY(row.column_optional_text(5));
  frame.display_id = OMBRIX_TRY(row.column_optional_int64(6));
  frame.width = OMBRIX_TRY(u32_column(row, 7));
  frame.height = OMBRIX_TRY(u32_column(row, 8));
  frame.byte_len = std::max<int64_t>(OMBRIX_TRY(row.column_int64(9)), 0);
  frame.ocr_text = OMBRIX_TRY(row.column_text(10));
  frame.source = OMBRIX_TRY(row.column_text(11));
  frame.accessibility_text = OMBRIX_TRY(row.column_text(12));
  frame.focus = OMBRIX_TRY(focus_columns(row, 13));
  return frame;
}

std::expected<std::optional<FrameRecord>, SqliteError> get_by_id(sqlite::Connection& db, int64_t frame_id) {
  return db.query_optional_row(
      summary_select() + ", f.bytes FROM screen_frames f" + std::string(sql::kSummaryJoins) + " WHERE f.id = ?1 AND " +
          std::string(sql::kVisible),
      [](const sqlite::Statement& row) -> std::expected<FrameRecord, SqliteError> {
        return FrameRecord{OMBRIX_TRY(map_summary(row)), OMBRIX_TRY(row.column_blob(sql::kSummaryColumnCount))};
      },
      frame_id);
}

std::expected<std::optional<FrameSummary>, SqliteError> get_summary_by_id(sqlite::Connection& db, int64_t frame_id) {
  return db.query_optional_row(summary_select() + " FROM screen_frames f" + std::string(sql::kSummaryJoins) +
                                   " WHERE f.id = ?1 AND " + std::string(sql::kVisible),
                               map_summary, frame_id);
}

std::expected<std::vector<FrameSummary>, SqliteError> list_in_range(sqlite::Connection& db, int64_t start_ms,
                                                                    int64_t end_ms, int64_t limit) {
  return db.query_rows(summary_select() + " FROM screen_frames f" + std::string(sql::kSummaryJoins) +
                           " WHERE f.created_at_ms >= ?1 AND f.created_at_ms <= ?2 AND " + std::string(sql::kVisible) +
                           " ORDER BY f.created_at_ms DESC LIMIT ?3",
                       map_summary, start_ms, end_ms, limit);
}

std::expected<bool, SqliteError> link_screen_text(sqlite::Connection& db, int64_t frame_id, int64_t event_id) {
  return changed_one(db.execute("UPDATE screen_frames SET screen_text_event_id = ?2 WHERE id = ?1", frame_id, event_id));
}

std::expected<bool, SqliteError> link_ocr_event(sqlite::Connection& db, int64_t frame_id, int64_t event_id) {
  return changed_one(
      db.execute("UPDATE screen_frames SET event_id = ?2 WHERE id = ?1 AND event_id IS NULL", frame_id, event_id));
}

std::expected<FrameStats, SqliteError> stats(sqlite::Connection& db) {
  return db.query_row("SELECT count(*), min(created_at_ms), coalesce(sum(bytes), 0) FROM screen_frame_sizes",
                      stats_row);
}

std::expected<FrameStats, SqliteError> hidden_self_stats(sqlite::Connection& db) {
  return db.query_row(
      "SELECT count(*), min(f.created_at_ms), coalesce(sum(length(f.bytes)), 0) FROM screen_frames f WHERE NOT " +
          std::string(sql::kVisible),
      stats_row);
}

std::expected<int64_t, SqliteError> bytes_in_range(sqlite::Connection& db, int64_t start_ms, int64_t end_ms) {
  return db.query_row(
      "SELECT coalesce(sum(length(bytes)), 0) FROM screen_frames WHERE created_at_ms >= ?1 AND created_at_ms <= ?2",
      [](const sqlite::Statement& row) { return row.column_int64(0); }, start_ms, end_ms);
}

std::expected<std::unordered_map<int64_t, int64_t>, SqliteError> frame_ids_for_events(
    sqlite::Connection& db, std::span<const int64_t> event_ids) {
  std::unordered_map<int64_t, int64_t> frames;
  if (event_ids.empty()) return frames;
  std::string placeholders;
  for (size_t i = 0; i < event_ids.size(); ++i) placeholders += i == 0 ? "?" : ",?";
  const std::string visible(sql::kVisible);
  auto statement = OMBRIX_TRY(db.prepare(
      "SELECT f.event_id AS linked_event_id, f.id AS frame_id FROM screen_frames f WHERE f.event_id IN (" +
      placeholders + ") AND " + visible +
      " UNION ALL SELECT f.accessibility_event_id AS linked_event_id, f.id AS frame_id FROM screen_frames f "
      "WHERE f.accessibility_event_id IN (" + placeholders + ") AND " + visible + " ORDER BY frame_id DESC"));
  int index = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (int64_t id : event_ids) OMBRIX_TRY(statement.bind(++index, id));
  }
  while (OMBRIX_TRY(statement.step())) {
    const int64_t event_id = OMBRIX_TRY(statement.column_int64(0));
    frames.try_emplace(event_id, OMBRIX_TRY(statement.column_int64(1)));  // rows come highest frame first
  }
  return frames;
}

}  // namespace ombrix_memory::screen_frames
