#pragma once

#include <string_view>

#include "ombrix_memory/error.h"
#include "ombrix_memory/sqlite/error.h"

namespace ombrix_memory::meeting_index {

// The event log's guard triggers refuse to change an event that an unfinished
// dream cycle holds as input with exactly this message.
inline constexpr std::string_view kPinnedMessage = "event pinned by unfinished Dream cycle";

inline bool is_pinned_refusal(const sqlite::SqliteError& error) { return error.message() == kPinnedMessage; }

inline bool is_pinned_refusal(const MemoryError& error) {
  const sqlite::SqliteError* database = error.sqlite();
  return database != nullptr && is_pinned_refusal(*database);
}

}  // namespace ombrix_memory::meeting_index
