#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "ombrix_memory/search/events/window.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

namespace ombrix_memory::search::events {

// Rows one posting query reads at most.
inline constexpr int64_t kPostingCap = 50'000;

// The events of one concept, newest first.
struct Postings {
  std::vector<int64_t> ids;  // distinct, descending
  uint64_t raw_count = 0;    // rows the index queries returned, before merging and filtering
  bool complete = true;      // no index query reached kPostingCap

  bool operator==(const Postings&) const = default;
};

// The full-text indexes a posting query reads.
enum class Index { Trigram, Grams };

// Up to kPostingCap rowids of `index` matching `expression`, with low_id <=
// rowid <= high_id and, with a window, an event inside it; descending.
std::expected<Postings, sqlite::SqliteError> read_postings(sqlite::Connection& db, Index index,
                                                           std::string_view expression, int64_t low_id,
                                                           int64_t high_id, const std::optional<Window>& window);

}  // namespace ombrix_memory::search::events
