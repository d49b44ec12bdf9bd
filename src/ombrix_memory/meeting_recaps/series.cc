#include "ombrix_memory/meeting_recaps/series.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "ombrix_base/try.h"
#include "ombrix_memory/calendar/names.h"
#include "ombrix_memory/calendar/reads.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::meeting_recaps {

namespace unicode = ombrix_redact::unicode;

namespace {

struct SeriesKey {
  std::optional<std::string> title;
  int64_t started_at = 0;
  std::optional<int64_t> occurrence_id;
};

struct Candidate {
  int64_t session_id = 0;
  int64_t occurrence_id = 0;
};

// The invited addresses of an occurrence other than the user's, trimmed and
// lower-cased; none when the occurrence is gone.
std::expected<std::optional<std::vector<std::string>>, sqlite::SqliteError> invited(
    sqlite::Connection& connection, int64_t occurrence_id, const std::optional<std::string>& self) {
  auto occurrence = OMBRIX_TRY(calendar::get(connection, occurrence_id));
  if (!occurrence) return std::optional<std::vector<std::string>>();
  std::vector<std::string> addresses;
  for (const auto& attendee : occurrence->attendees) {
    if (attendee.is_self || !attendee.email) continue;
    std::string address = unicode::lower(unicode::trim_white_space(*attendee.email));
    if (address.empty() || address == self) continue;
    addresses.push_back(std::move(address));
  }
  return std::optional(std::move(addresses));
}

bool share_an_address(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return std::ranges::any_of(a, [&](const std::string& x) { return std::ranges::find(b, x) != b.end(); });
}

std::expected<std::optional<SeriesKey>, sqlite::SqliteError> series_key(sqlite::Connection& connection,
                                                                        int64_t session_id) {
  return connection.query_optional_row(
      "SELECT title, started_at, calendar_occurrence_id FROM sessions WHERE id = ?1",
      [](const sqlite::Statement& row) -> std::expected<SeriesKey, sqlite::SqliteError> {
        auto title = OMBRIX_TRY(row.column_optional_text(0));
        auto started_at = OMBRIX_TRY(row.column_int64(1));
        auto occurrence = OMBRIX_TRY(row.column_optional_int64(2));
        return SeriesKey{std::move(title), started_at, occurrence};
      },
      session_id);
}

std::expected<std::vector<Candidate>, sqlite::SqliteError> earlier_namesakes(sqlite::Connection& connection,
                                                                             int64_t session_id,
                                                                             const SeriesKey& key) {
  return connection.query_rows(
      "SELECT s.id, s.calendar_occurrence_id FROM sessions s JOIN meeting_recaps r ON r.session_id = s.id "
      "WHERE s.id != ?1 AND s.started_at < ?2 AND s.calendar_occurrence_id IS NOT NULL "
      "AND LOWER(TRIM(s.title)) = LOWER(TRIM(?3)) ORDER BY s.started_at DESC, s.id DESC LIMIT ?4",
      [](const sqlite::Statement& row) -> std::expected<Candidate, sqlite::SqliteError> {
        auto id = OMBRIX_TRY(row.column_int64(0));
        auto occurrence = OMBRIX_TRY(row.column_int64(1));
        return Candidate{id, occurrence};
      },
      session_id, key.started_at, *key.title, kSeriesCandidates);
}

}  // namespace

std::expected<std::optional<std::string>, sqlite::SqliteError> session_template(sqlite::Connection& connection,
                                                                                int64_t session_id) {
  auto chosen = OMBRIX_TRY(connection.query_optional_row(
      "SELECT template FROM sessions WHERE id = ?1",
      [](const sqlite::Statement& row) { return row.column_optional_text(0); }, session_id));
  return chosen.value_or(std::nullopt);
}

std::expected<std::optional<int64_t>, sqlite::SqliteError> previous_in_series(sqlite::Connection& connection,
                                                                              int64_t session_id) {
  auto self = OMBRIX_TRY(calendar::self_email(connection));
  if (self) self = unicode::lower(unicode::trim_white_space(*self));

  auto key = OMBRIX_TRY(series_key(connection, session_id));
  if (!key || !key->occurrence_id || !key->title || unicode::trim_white_space(*key->title).empty()) {
    return std::optional<int64_t>();
  }
  auto own = OMBRIX_TRY(invited(connection, *key->occurrence_id, self));
  if (!own || own->empty()) return std::optional<int64_t>();

  auto candidates = OMBRIX_TRY(earlier_namesakes(connection, session_id, *key));
  for (const Candidate& candidate : candidates) {
    auto theirs = OMBRIX_TRY(invited(connection, candidate.occurrence_id, self));
    if (theirs && share_an_address(*own, *theirs)) return std::optional(candidate.session_id);
  }
  return std::optional<int64_t>();
}

}  // namespace ombrix_memory::meeting_recaps
