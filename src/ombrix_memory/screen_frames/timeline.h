#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_memory/screen_frames/store.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// The visual recall window's view of the saved screens: pages of frames in
// either direction from a keyset cursor, filtered by application and by the
// words of their linked text, the matching count and the applications present.
namespace ombrix_memory::screen_frames {

// The frame at the edge of the previous page.
struct TimelineCursor {
  int64_t created_at_ms = 0;
  int64_t id = 0;
};

struct TimelineQuery {
  int64_t start_ms = 0;  // inclusive window on created_at_ms
  int64_t end_ms = 0;
  std::string_view text = {};              // blank: no word filter
  std::span<const std::string> apps = {};  // blank entries ignored; none left: no application filter
  std::optional<TimelineCursor> cursor = std::nullopt;
  uint64_t limit = 0;
  bool newer = false;  // false pages toward older frames, true toward newer ones
};

// How the typed words are searched: an FTS5 MATCH expression for event_fts, or,
// when `like` is set, a LIKE pattern over event_log.content escaped with "\".
struct WordExpression {
  std::string text;
  bool like = false;

  bool operator==(const WordExpression&) const = default;
};

// Nothing for blank text; LIKE for fewer than three characters or for words the
// full-text search has no concept for; MATCH otherwise.
std::optional<WordExpression> timeline_expression(std::string_view text);

// "WITH" and the two materialised table expressions timeline_span (the event id
// range the window's frames link to, over ?1, ?2 and the application value ?3)
// and timeline_hits (the events in that range whose text matches parameter `n`).
std::string timeline_hits_cte(int n, bool like);

// The compact JSON array of the non-blank application ids, kept as given, or
// nothing when there are none.
std::optional<std::string> timeline_app_filter_json(std::span<const std::string> apps);

// One page, always newest first: the next older page starts from the last
// element, the next newer one from the first. Without a cursor a newer page
// holds the oldest frames of the window.
std::expected<std::vector<FrameSummary>, sqlite::SqliteError> timeline_page(sqlite::Connection& db,
                                                                            const TimelineQuery& query);

// Frames the same filters match, without a cursor.
std::expected<int64_t, sqlite::SqliteError> timeline_count(sqlite::Connection& db, std::string_view text,
                                                           int64_t start_ms, int64_t end_ms,
                                                           std::span<const std::string> apps);

// Distinct application ids of the visible frames in the window, ordered without regard to case.
std::expected<std::vector<std::string>, sqlite::SqliteError> timeline_apps(sqlite::Connection& db, int64_t start_ms,
                                                                           int64_t end_ms);

}  // namespace ombrix_memory::screen_frames
