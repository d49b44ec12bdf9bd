#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "ombrix_memory/calendar/occurrence.h"
#include "ombrix_memory/sqlite/connection.h"

namespace ombrix_memory::calendar {

// How long before its start a meeting already counts as the one at hand.
inline constexpr int64_t kOccurrenceLeadMs = 600'000;

// The occurrence with the id, cancelled or not.
std::expected<std::optional<Occurrence>, sqlite::SqliteError> get(sqlite::Connection& connection,
                                                                  int64_t occurrence_id);

// The confirmed timed occurrence, from any calendar, that covers `moment`: not
// yet ended, and starting at most kOccurrenceLeadMs after it. The one whose
// start is nearest wins, then the lower id.
std::expected<std::optional<Occurrence>, sqlite::SqliteError> occurrence_at(sqlite::Connection& connection,
                                                                            int64_t moment);

// Confirmed Google Calendar occurrences that overlap the window (timed and
// all-day events each against their own window), leaving out those the user
// declined, by start then id, at most `limit` clamped to 1..200. With
// `ids_json`, a JSON array of occurrence ids, only those occurrences.
std::expected<std::vector<Occurrence>, sqlite::SqliteError> agenda_with_ids(sqlite::Connection& connection,
                                                                            const AgendaWindow& window,
                                                                            std::optional<std::string_view> ids_json);

// How many occurrences agenda_with_ids would list without its limit.
std::expected<uint64_t, sqlite::SqliteError> agenda_count_with_ids(sqlite::Connection& connection,
                                                                   const AgendaWindow& window,
                                                                   std::optional<std::string_view> ids_json);

// Confirmed timed Google Calendar occurrences starting in (after, until], by
// start then id, at most 100; declined ones included, for reminders.
std::expected<std::vector<Occurrence>, sqlite::SqliteError> upcoming(sqlite::Connection& connection, int64_t after,
                                                                     int64_t until);

}  // namespace ombrix_memory::calendar
