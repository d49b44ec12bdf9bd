#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_memory/event_log/records.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// The latest events of one source, newest id first.
namespace ombrix_memory::event_log {

// At most `limit` previews; `preview_chars` below 1 counts as 1.
std::expected<std::vector<RecentEventPreview>, sqlite::SqliteError> recent_previews_by_source(
    sqlite::Connection& db, std::string_view source, int64_t limit, int64_t preview_chars);

std::expected<std::vector<int64_t>, sqlite::SqliteError> recent_ids_by_source(sqlite::Connection& db,
                                                                              std::string_view source, int64_t limit);

struct HashedBody {
  std::string content_hash;
  std::string body;

  friend bool operator==(const HashedBody&, const HashedBody&) = default;
};

// The latest bodies with their hashes; for screen sources only those of the
// given application (an absent one selects rows without one), otherwise of
// every application.
std::expected<std::vector<HashedBody>, sqlite::SqliteError> recent_bodies_for_collapse(
    sqlite::Connection& db, std::string_view source, std::optional<std::string_view> app_bundle_id, int64_t limit);

}  // namespace ombrix_memory::event_log
