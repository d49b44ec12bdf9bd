#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "ombrix_memory/maintenance/fts_compact/error.h"
#include "ombrix_memory/maintenance/fts_compact/plan.h"
#include "ombrix_memory/sqlite/connection.h"

namespace ombrix_memory::maintenance::fts_compact {

struct StepOutcome {
  // The step changed the table's structure record: it made progress.
  bool progressed = false;

  friend bool operator==(const StepOutcome&, const StepOutcome&) = default;
};

// One bounded piece of merge work on `table`, about max(pages, 1) pages, for
// the step its plan reported. Done writes nothing. Continue resumes the merge
// under way; when that changes nothing (no level holds enough segments for
// the engine to go on), it merges once more with 'usermerge' lowered to 2,
// inside a transaction that puts the setting back. Begin, and any value above
// it, starts folding every level into one segment. A merge command outside
// that transaction takes effect as soon as it runs.
std::expected<StepOutcome, Error> merge_step(sqlite::Connection& connection, std::string_view table, NextStep step,
                                             uint32_t pages);

}  // namespace ombrix_memory::maintenance::fts_compact
