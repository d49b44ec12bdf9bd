#include "ombrix_memory/screen_frames/store.h"

#include <algorithm>
#include <limits>
#include <utility>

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
  auto value = row.column_int64(column);
  if (!value) return std::unexpected(value.error());
  return to_u32_or_zero(*value);
}

std::expected<std::optional<FocusRect>, SqliteError> focus_columns(const sqlite::Statement& row, int first) {
  std::optional<int64_t> values[4];
  for (int i = 0; i < 4; ++i) {
    auto value = row.column_optional_int64(first + i);
    if (!value) return std::unexpected(value.error());
    values[i] = *value;
  }
  for (const auto& value : values) {
    if (!value) return std::optional<FocusRect>();
  }
  return FocusRect{to_u32_or_zero(*values[0]), to_u32_or_zero(*values[1]), to_u32_or_zero(*values[2]),
                   to_u32_or_zero(*values[3])};
}

std::expected<FrameStats, SqliteError> stats_row(const sqlite::Statement& row) {
  auto count = row.column_int64(0);
  if (!count) return std::unexpected(count.error());
  auto oldest = row.column_optional_int64(1);
  if (!oldest) return std::unexpected(oldest.error());
  auto total = row.column_int64(2);
  if (!total) return std::unexpected(total.error());
  return FrameStats{*count, *oldest, *total};
}

std::expected<bool, SqliteError> changed_one(std::expected<int64_t, SqliteError> changes) {
  if (!changes) return std::unexpected(changes.error());
  return *changes == 1;
}

}  // namespace

std::expected<int64_t, SqliteError> insert(sqlite::Connection& db, const NewFrame& frame) {
  auto focus_value = [&](uint32_t FocusRect::*field) -> std::optional<int64_t> {
    if (!frame.focus) return std::nullopt;
    return static_cast<int64_t>((*frame.focus).*field);
  };
  auto done = db.execute(
      "INSERT INTO screen_frames (created_at_ms, event_id, accessibility_event_id, app_bundle_id, window_title, "
      "display_id, width, height, mime, bytes, focus_x, focus_y, focus_width, focus_height) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'image/jpeg', ?9, ?10, ?11, ?12, ?13)",
      frame.created_at_ms, frame.event_id, frame.accessibility_event_id, frame.app_bundle_id, frame.window_title,
      frame.display_id, static_cast<int64_t>(frame.width), static_cast<int64_t>(frame.height), frame.bytes,
      focus_value(&FocusRect::x), focus_value(&FocusRect::y), focus_value(&FocusRect::width),
      focus_value(&FocusRect::height));
  if (!done) return std::unexpected(done.error());
  return db.last_insert_rowid();
}

std::expected<FrameSummary, SqliteError> map_summary(const sqlite::Statement& row) {
  FrameSummary frame;
  auto fail = [](const SqliteError& error) { return std::unexpected(error); };
  if (auto v = row.column_int64(0); v) frame.id = *v; else return fail(v.error());
  if (auto v = row.column_int64(1); v) frame.created_at_ms = *v; else return fail(v.error());
  if (auto v = row.column_optional_int64(2); v) frame.event_id = *v; else return fail(v.error());
  if (auto v = row.column_optional_int64(3); v) frame.accessibility_event_id = *v; else return fail(v.error());
  if (auto v = row.column_optional_text(4); v) frame.app_bundle_id = std::move(*v); else return fail(v.error());
  if (auto v = row.column_optional_text(5); v) frame.window_title = std::move(*v); else return fail(v.error());
  if (auto v = row.column_optional_int64(6); v) frame.display_id = *v; else return fail(v.error());
  if (auto v = u32_column(row, 7); v) frame.width = *v; else return fail(v.error());
  if (auto v = u32_column(row, 8); v) frame.height = *v; else return fail(v.error());
  if (auto v = row.column_int64(9); v) frame.byte_len = std::max<int64_t>(*v, 0); else return fail(v.error());
  if (auto v = row.column_text(10); v) frame.ocr_text = std::move(*v); else return fail(v.error());
  if (auto v = row.column_text(11); v) frame.source = std::move(*v); else return fail(v.error());
  if (auto v = row.column_text(12); v) frame.accessibility_text = std::move(*v); else return fail(v.error());
  if (auto v = focus_columns(row, 13); v) frame.focus = *v; else return fail(v.error());
  return frame;
}

std::expected<std::optional<FrameRecord>, SqliteError> get_by_id(sqlite::Connection& db, int64_t frame_id) {
  auto statement = db.prepare(summary_select() + ", f.bytes FROM screen_frames f" + std::string(sql::kSummaryJoins) +
                              " WHERE f.id = ?1 AND " + std::string(sql::kVisible));
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_all(frame_id); !bound) return std::unexpected(bound.error());
  auto row = statement->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<FrameRecord>();
  auto summary = map_summary(*statement);
  if (!summary) return std::unexpected(summary.error());
  auto bytes = statement->column_blob(sql::kSummaryColumnCount);
  if (!bytes) return std::unexpected(bytes.error());
  return FrameRecord{std::move(*summary), std::move(*bytes)};
}

std::expected<std::optional<FrameSummary>, SqliteError> get_summary_by_id(sqlite::Connection& db, int64_t frame_id) {
  auto statement = db.prepare(summary_select() + " FROM screen_frames f" + std::string(sql::kSummaryJoins) +
                              " WHERE f.id = ?1 AND " + std::string(sql::kVisible));
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_all(frame_id); !bound) return std::unexpected(bound.error());
  auto row = statement->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<FrameSummary>();
  auto summary = map_summary(*statement);
  if (!summary) return std::unexpected(summary.error());
  return std::optional<FrameSummary>(std::move(*summary));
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
  auto statement = db.prepare(
      "SELECT f.event_id AS linked_event_id, f.id AS frame_id FROM screen_frames f WHERE f.event_id IN (" +
      placeholders + ") AND " + visible +
      " UNION ALL SELECT f.accessibility_event_id AS linked_event_id, f.id AS frame_id FROM screen_frames f "
      "WHERE f.accessibility_event_id IN (" + placeholders + ") AND " + visible + " ORDER BY frame_id DESC");
  if (!statement) return std::unexpected(statement.error());
  int index = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (int64_t id : event_ids) {
      if (auto bound = statement->bind(++index, id); !bound) return std::unexpected(bound.error());
    }
  }
  while (true) {
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return frames;
    auto event_id = statement->column_int64(0);
    if (!event_id) return std::unexpected(event_id.error());
    auto frame_id = statement->column_int64(1);
    if (!frame_id) return std::unexpected(frame_id.error());
    frames.try_emplace(*event_id, *frame_id);  // rows come highest frame first
  }
}

}  // namespace ombrix_memory::screen_frames
