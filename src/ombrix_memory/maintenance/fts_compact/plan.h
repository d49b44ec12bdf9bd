#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "ombrix_memory/maintenance/fts_compact/error.h"
#include "ombrix_memory/sqlite/connection.h"

namespace ombrix_memory::maintenance::fts_compact {

// What a table needs next; a merge step is asked for exactly this.
enum class NextStep : uint8_t {
  Done = 0,      // nothing to merge
  Continue = 1,  // resume the merge under way
  Begin = 2,     // start folding every segment into one
};

struct TableState {
  std::string table;
  uint64_t segments = 0;
  uint64_t leaf_pages = 0;
  uint64_t pages_outside_largest = 0;
  // About how many pages the remaining merge work writes; 0 when there is none.
  uint64_t pages_to_write = 0;
  NextStep next = NextStep::Done;
  // False when the structure record could not be decoded; the counts are then 0.
  bool structure_known = true;
  bool merge_in_progress = false;
  bool oversized_leaves = false;

  friend bool operator==(const TableState&, const TableState&) = default;
};

// Reads `table`'s structure and decides its next step: resume a merge that is
// under way; begin a full merge when more than a tenth of the leaf pages lie
// outside the largest segment, or when that segment's leaves are longer than
// the configured page size allows (looked at only with two segments or more);
// otherwise nothing. An undecodable record plans a full merge, since merging
// rewrites it. Only reads.
std::expected<TableState, Error> plan(sqlite::Connection& connection, std::string_view table);

}  // namespace ombrix_memory::maintenance::fts_compact
