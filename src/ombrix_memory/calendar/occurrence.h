#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/sqlite/statement.h"

// Synced calendar events kept as current state, one row per event, rewritten
// whenever the sync sees the event again.
namespace ombrix_memory::calendar {

struct Attendee {
  std::optional<std::string> email;
  std::optional<std::string> name;
  std::optional<std::string> response;  // the invitation answer, e.g. "declined"
  bool is_self = false;                 // this attendee is the user

  bool operator==(const Attendee&) const = default;
};

struct Occurrence {
  int64_t id = 0;
  std::string external_id;
  std::optional<std::string> title;
  int64_t start_at = 0;
  int64_t end_at = 0;
  bool all_day = false;
  std::optional<std::string> location;  // may be a meeting link
  std::vector<Attendee> attendees;      // empty when the stored list does not parse
  bool cancelled = false;

  bool operator==(const Occurrence&) const = default;
};

// What the calendar sync hands over for one fetched event.
struct OccurrenceUpsert {
  std::optional<int64_t> event_id;  // the event-log row it was synced from, if any
  std::string_view source;          // "gcal" for Google Calendar
  std::string_view external_id;
  const std::vector<Attendee>& attendees;
  std::optional<std::string_view> title;
  int64_t start_at = 0;
  int64_t end_at = 0;
  std::optional<std::string_view> location;
  bool all_day = false;
  bool cancelled = false;
};

// The window of an agenda read: timed events and all-day events each overlap
// their own window (ends exclusive).
struct AgendaWindow {
  int64_t timed_start = 0;
  int64_t timed_end = 0;
  int64_t all_day_start = 0;
  int64_t all_day_end = 0;
  uint32_t limit = 0;
};

// What every read of occurrences selects, in the order row_to_occurrence expects.
inline constexpr std::string_view kColumns =
    "id, title, start_at, end_at, all_day, location, attendees, status, external_id";

std::expected<Occurrence, sqlite::SqliteError> row_to_occurrence(const sqlite::Statement& row);

}  // namespace ombrix_memory::calendar
