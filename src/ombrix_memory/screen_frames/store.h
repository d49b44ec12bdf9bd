#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/sqlite/statement.h"

// Saved screens for visual recall: the JPEG of what was on screen when text was
// recognised from it, with links to the events that carry that text. The text
// itself lives only in the event log. Every function works on a connection the
// caller has locked and returns the database layer's error unchanged.
namespace ombrix_memory::screen_frames {

// Where the focused window sits inside a whole-display picture, in its pixels.
struct FocusRect {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;

  bool operator==(const FocusRect&) const = default;
};

// One frame as every metadata read returns it, with the texts of its OCR event
// ("" and source "screen_ocr" when it has none) and of its accessibility event.
struct FrameSummary {
  int64_t id = 0;
  int64_t created_at_ms = 0;
  std::optional<int64_t> event_id;
  std::optional<int64_t> accessibility_event_id;
  std::optional<std::string> app_bundle_id;
  std::optional<std::string> window_title;
  std::optional<int64_t> display_id;
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t byte_len = 0;
  std::string ocr_text;
  std::string source;
  std::string accessibility_text;
  // Present only when all four stored values are; the picture is the focused
  // window alone otherwise.
  std::optional<FocusRect> focus;
};

struct FrameRecord {
  FrameSummary summary;
  std::vector<uint8_t> bytes;  // the JPEG
};

struct FrameStats {
  int64_t count = 0;
  std::optional<int64_t> oldest_created_at_ms;  // absent when there are no frames
  int64_t total_bytes = 0;

  bool operator==(const FrameStats&) const = default;
};

// What the capture storage hands to insert; the picture stays the caller's.
struct NewFrame {
  int64_t created_at_ms = 0;
  std::optional<int64_t> event_id = std::nullopt;
  std::optional<int64_t> accessibility_event_id = std::nullopt;
  std::optional<std::string_view> app_bundle_id = std::nullopt;
  std::optional<std::string_view> window_title = std::nullopt;
  std::optional<int64_t> display_id = std::nullopt;
  uint32_t width = 0;
  uint32_t height = 0;
  std::span<const uint8_t> bytes = {};
  std::optional<FocusRect> focus = std::nullopt;
};

// Stores a frame as "image/jpeg"; answers its id. The size table follows by trigger.
std::expected<int64_t, sqlite::SqliteError> insert(sqlite::Connection& db, const NewFrame& frame);

// The frame with its picture; nothing when it does not exist or shows this program.
std::expected<std::optional<FrameRecord>, sqlite::SqliteError> get_by_id(sqlite::Connection& db, int64_t frame_id);

// As get_by_id, without reading the picture.
std::expected<std::optional<FrameSummary>, sqlite::SqliteError> get_summary_by_id(sqlite::Connection& db,
                                                                                  int64_t frame_id);

// Maps a row of sql::kSummaryColumns. Sizes outside the unsigned 32-bit range
// read as 0, a negative byte length as 0; a value of the wrong type fails.
std::expected<FrameSummary, sqlite::SqliteError> map_summary(const sqlite::Statement& row);

// Visible frames with start <= created_at_ms <= end, newest first, at most `limit`.
std::expected<std::vector<FrameSummary>, sqlite::SqliteError> list_in_range(sqlite::Connection& db, int64_t start_ms,
                                                                            int64_t end_ms, int64_t limit);

// Points the frame at the durable copy of its text, replacing any earlier link.
// True when the frame exists.
std::expected<bool, sqlite::SqliteError> link_screen_text(sqlite::Connection& db, int64_t frame_id,
                                                          int64_t event_id);

// Gives the frame its OCR event unless it already has one; true when it changed.
std::expected<bool, sqlite::SqliteError> link_ocr_event(sqlite::Connection& db, int64_t frame_id, int64_t event_id);

// Totals over every frame, this program's own included, from the size table,
// so that this check around every stored frame never reads a picture.
std::expected<FrameStats, sqlite::SqliteError> stats(sqlite::Connection& db);

// Totals over the frames that show this program only.
std::expected<FrameStats, sqlite::SqliteError> hidden_self_stats(sqlite::Connection& db);

// Bytes of every frame, own ones included, with start <= created_at_ms <= end; 0 when none.
std::expected<int64_t, sqlite::SqliteError> bytes_in_range(sqlite::Connection& db, int64_t start_ms, int64_t end_ms);

// For each given event that a visible frame links as its OCR or accessibility
// event, the highest such frame id.
std::expected<std::unordered_map<int64_t, int64_t>, sqlite::SqliteError> frame_ids_for_events(
    sqlite::Connection& db, std::span<const int64_t> event_ids);

}  // namespace ombrix_memory::screen_frames
