#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// The minutes of one meeting: generated, replaced when generated again, and
// never overwritten once the user has edited them.
namespace ombrix_memory::meeting_recaps {

// A recap as stored. Equal recaps are the same minutes: a review compares them
// to tell whether what it reviewed is still what is stored.
struct StoredRecap {
  std::string summary;
  std::string decisions;     // JSON array of texts
  std::string next_actions;  // JSON array of action items
  std::optional<std::string> sections;
  std::string model;  // "user" for minutes the user created by editing
  std::optional<int64_t> edited_at;
  std::optional<std::string> evidence;

  bool operator==(const StoredRecap&) const = default;
};

std::expected<std::optional<StoredRecap>, sqlite::SqliteError> get(sqlite::Connection& connection,
                                                                   int64_t session_id);

}  // namespace ombrix_memory::meeting_recaps
