#include "ombrix_memory/calendar/names.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "ombrix_base/try.h"
#include "ombrix_memory/ascii.h"
#include "ombrix_memory/calendar/reads.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::calendar {

using ombrix_redact::unicode::trim_white_space;

namespace {

std::expected<std::optional<int64_t>, sqlite::SqliteError> occurrence_of_session(sqlite::Connection& connection,
                                                                                 int64_t session_id) {
  auto id = OMBRIX_TRY(connection.query_optional_row(
      "SELECT calendar_occurrence_id FROM sessions WHERE id = ?1",
      [](const sqlite::Statement& row) { return row.column_optional_int64(0); }, session_id));
  return id.value_or(std::nullopt);
}

// The display name of the lowest-id person who has the address, when the name is not blank.
std::expected<std::optional<std::string>, sqlite::SqliteError> person_named_by(sqlite::Connection& connection,
                                                                              std::string_view email) {
  return connection.query_optional_row(
      "SELECT p.display_name FROM people p, json_each(COALESCE(p.emails, '[]')) e "
      "WHERE lower(e.value) = lower(?1) AND trim(p.display_name) != '' ORDER BY p.id LIMIT 1",
      [](const sqlite::Statement& row) { return row.column_text(0); }, email);
}

}  // namespace

std::expected<std::vector<std::string>, sqlite::SqliteError> session_attendee_names(sqlite::Connection& connection,
                                                                                    int64_t session_id) {
  auto occurrence_id = OMBRIX_TRY(occurrence_of_session(connection, session_id));
  if (!occurrence_id) return std::vector<std::string>();
  auto occurrence = OMBRIX_TRY(get(connection, *occurrence_id));
  if (!occurrence) return std::vector<std::string>();

  std::vector<std::string> names;
  std::vector<std::string> folded;  // ascii_lower of each collected name
  for (const Attendee& attendee : occurrence->attendees) {
    if (attendee.is_self) continue;
    std::optional<std::string> candidate;
    if (attendee.email && !trim_white_space(*attendee.email).empty()) {
      candidate = OMBRIX_TRY(person_named_by(connection, trim_white_space(*attendee.email)));
    }
    if (!candidate) candidate = attendee.name;
    if (!candidate) continue;
    const std::string name(trim_white_space(*candidate));
    if (name.empty()) continue;
    std::string key = ascii_lower(name);
    if (std::ranges::find(folded, key) != folded.end()) continue;
    folded.push_back(std::move(key));
    names.push_back(name);
  }
  return names;
}

std::expected<std::optional<std::string>, sqlite::SqliteError> self_email(sqlite::Connection& connection) {
  // An attendee list that is not valid JSON counts as no attendees, so one
  // damaged invitation cannot fail the whole answer.
  return connection.query_optional_row(
      "SELECT json_extract(a.value, '$.email') AS email FROM calendar_occurrences o, "
      "json_each(CASE WHEN json_valid(o.attendees) THEN o.attendees ELSE '[]' END) a "
      "WHERE json_extract(a.value, '$.is_self') = 1 AND email LIKE '%_@_%' "
      "GROUP BY lower(email) ORDER BY count(*) DESC, max(o.start_at) DESC LIMIT 1",
      [](const sqlite::Statement& row) { return row.column_text(0); });
}

}  // namespace ombrix_memory::calendar
