#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// Writing the capture log. Every operation runs on the connection its caller
// has locked (or inside the caller's transaction) and opens no transaction of
// its own; derived tables follow through the event_log triggers.
namespace ombrix_memory::event_log {

// One observation as a writer hands it over; the texts are borrowed.
struct NewEvent {
  int64_t ts = 0;  // unix ms of the observation
  std::string_view source;
  std::string_view kind;
  std::optional<std::string_view> app_bundle_id;
  std::optional<std::string_view> window_title;
  std::string_view content;       // the body as captured
  std::string_view content_hash;  // the caller's content_hash of `content`
  int64_t dwell_ms = 0;           // time in view this observation accounts for
  std::optional<int64_t> display_id;
  std::optional<std::string_view> window_bounds;  // JSON, as the capture side gives it
};

// The body and hash an event is stored with.
struct PreparedBody {
  std::string body;
  std::string hash;
};

// A row's last-seen time and dwell as a write left them.
struct RowTimes {
  int64_t last_seen_at = 0;
  int64_t dwell_ms = 0;

  friend bool operator==(const RowTimes&, const RowTimes&) = default;
};

struct InsertOrTouch {
  int64_t id = 0;
  bool touched = false;  // an existing row was touched and none inserted
  // The touched row's times after the touch; none for a new row.
  std::optional<RowTimes> touched_times;

  friend bool operator==(const InsertOrTouch&, const InsertOrTouch&) = default;
};

// Sources of text read from the screen: accessibility text and recognised screen text.
bool is_screen_source(std::string_view source);

// The sanitised body. The caller's hash stays unless hidden characters were
// stripped, since the hash must then describe what is stored; redaction alone
// keeps it, so a secret on screen does not defeat de-duplication.
PreparedBody prepare_body(const NewEvent& event);

// Inserts one row with an already prepared body and hash: the window title is
// sanitised like the body, the thread and window keys are derived from it, and
// the event is then recorded on its thread and in the gram index (both best
// effort: the gram queue catches a failed gram write up later).
std::expected<int64_t, sqlite::SqliteError> insert_prepared(sqlite::Connection& db, const NewEvent& event,
                                                            std::string_view body, std::string_view hash,
                                                            std::optional<std::string_view> thread_hint);

// prepare_body and insert_prepared; never de-duplicates.
std::expected<int64_t, sqlite::SqliteError> insert_with_thread(sqlite::Connection& db, const NewEvent& event,
                                                               std::optional<std::string_view> thread_hint);

// The capture road's write: touches the newest row with the same hash and
// source (and the same thread; or, for screen sources, the same application
// and local day) instead of inserting a copy.
std::expected<InsertOrTouch, sqlite::SqliteError> insert_or_touch_with_thread(
    sqlite::Connection& db, const NewEvent& event, std::optional<std::string_view> thread_hint);

// Raises the row's last-seen time to `ts` and adds `dwell_ms`, writing nothing
// when neither would change; then raises its thread's activity times (best
// effort). Answers the row's times as they now stand, read by the write itself,
// so a copy of the row held elsewhere can follow without reading it again;
// nothing when no row has that id. Fires no trigger.
std::expected<std::optional<RowTimes>, sqlite::SqliteError> touch(sqlite::Connection& db, int64_t id, int64_t ts,
                                                                  int64_t dwell_ms);

// Replaces an event's body and hash, sanitised as in prepare_body, re-indexing
// it through the triggers. False when no row has that id. Refused with "event
// pinned by unfinished Dream cycle" while an unfinished cycle holds the event.
std::expected<bool, sqlite::SqliteError> update_content_and_hash(sqlite::Connection& db, int64_t id,
                                                                 std::string_view content,
                                                                 std::string_view content_hash);

}  // namespace ombrix_memory::event_log
