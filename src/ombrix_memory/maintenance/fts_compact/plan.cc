#include "ombrix_memory/maintenance/fts_compact/plan.h"

#include <algorithm>
#include <optional>

#include "ombrix_base/try.h"
#include "ombrix_memory/maintenance/fts_compact/structure.h"
#include "ombrix_memory/maintenance/fts_compact/tables.h"

namespace ombrix_memory::maintenance::fts_compact {
namespace {

// The pages the merge under way still reads: each level's first segments that it folds together.
uint64_t pages_in_merges(const Structure& structure) {
  uint64_t pages = 0;
  for (const Level& level : structure.levels) {
    const size_t inputs = std::min<size_t>(level.merge_inputs, level.segments.size());
    for (size_t i = 0; i < inputs; ++i) pages += level.segments[i].leaf_pages();
  }
  return pages;
}

}  // namespace

std::expected<TableState, Error> plan(sqlite::Connection& connection, std::string_view table) {
  const std::string_view name = OMBRIX_TRY(checked(table));
  const auto record = OMBRIX_TRY(structure_record(connection, name));
  TableState state{.table = std::string(name)};
  if (!record) return state;
  const std::optional<Structure> structure = Structure::decode(*record);
  if (!structure) {
    state.next = NextStep::Begin;
    state.structure_known = false;
    return state;
  }

  state.segments = structure->segment_count();
  state.leaf_pages = structure->leaf_pages();
  state.pages_outside_largest = structure->pages_outside_largest();
  state.merge_in_progress = structure->merge_in_progress();
  if (state.segments > 1) {
    const int64_t page_size = OMBRIX_TRY(configured_pgsz(connection, name));
    state.oversized_leaves =
        OMBRIX_TRY(leaves_larger_than(connection, name, *structure->largest_segment(), page_size));
  }

  if (state.merge_in_progress) {
    state.next = NextStep::Continue;
    state.pages_to_write = pages_in_merges(*structure);
  } else if (state.segments > 1 && (state.pages_outside_largest * 10 > state.leaf_pages || state.oversized_leaves)) {
    state.next = NextStep::Begin;
    state.pages_to_write = state.leaf_pages;
  }
  return state;
}

}  // namespace ombrix_memory::maintenance::fts_compact
