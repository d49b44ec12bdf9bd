#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/vector.h"

namespace ombrix_memory::document_vector {

// The most neighbours one document query asks for, whatever k the caller gives.
inline constexpr size_t kMaxNeighbours = 100;

// The k search documents whose vectors lie nearest to `query`, nearest first,
// among those that can be shown: clean, embedded from their current content,
// not withheld by an invalidation, of an admitted kind and overlapping the
// window (a missing bound, or a document without that end of its period,
// lets it pass). `kind_filter` admits:
//   0 every kind
//   1 "session_summary", "meeting_recap", "meeting_note"
//   2 "commitment", "open_loop"
//   3 "brief"
//   4 "period_summary"
//   5 "person"
//   6 "project"
//   7 "thread_summary"
//   any other code no document.
// Creates the document-vector tables and triggers when the memory lacks them,
// except for k = 0, which answers nothing without touching the memory. A query
// of another length than the stored vectors, or with an element that is not a
// finite number, is refused.
std::expected<std::vector<vector::VectorHit>, sqlite::SqliteError> knn_filtered_scored(
    sqlite::Connection& connection, std::span<const float> query, std::optional<int64_t> start_ms,
    std::optional<int64_t> end_ms, uint8_t kind_filter, size_t k);

}  // namespace ombrix_memory::document_vector
