#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/sqlite/statement.h"

// Sessions record intervals: a meeting, a call or a stretch of focused work.
// Events captured during one point at it; its notes, transcript, speakers,
// recap and recovery notice hang off it.
namespace ombrix_memory::session {

// A session as readers see it.
struct Session {
  int64_t id = 0;
  std::string kind;  // "meeting", "call" or "focus"
  int64_t started_at = 0;
  std::optional<int64_t> ended_at;  // none while the session is open
  std::optional<std::string> title;
  std::optional<std::string> app_bundle_id;
  std::optional<int64_t> calendar_occurrence_id;
  double confidence = 0.0;
  bool in_person = false;

  bool operator==(const Session&) const = default;
};

// A session to open.
struct NewSession {
  std::string kind;
  int64_t started_at = 0;
  std::optional<std::string> title;
  std::optional<std::string> app_bundle_id;
  std::optional<int64_t> calendar_occurrence_id;
  double confidence = 0.0;
  std::string provenance;  // JSON naming the detection signals that opened the session
};

// What every read of whole sessions selects, in the order `row` expects.
inline constexpr std::string_view kColumns =
    "id, kind, started_at, ended_at, title, app_bundle_id, calendar_occurrence_id, confidence, in_person";

// Maps one row of kColumns; a column of the wrong type fails the read.
std::expected<Session, sqlite::SqliteError> row(const sqlite::Statement& statement);

}  // namespace ombrix_memory::session
