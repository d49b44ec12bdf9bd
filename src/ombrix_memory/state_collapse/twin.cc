#include "ombrix_memory/state_collapse/twin.h"

#include <array>
#include <limits>
#include <vector>

#include "ombrix_base/try.h"
#include "ombrix_memory/sqlite/row_columns.h"
#include "ombrix_memory/state_collapse/text.h"

namespace ombrix_memory::state_collapse {
namespace {

using sqlite::SqliteError;
using state::StateTable;

constexpr int64_t kFortnightMs = 1'209'600'000;

// ?1 the kind, ?2 the oldest update time, ?3 and ?4 the anchors, ?5 the app. The candidates are
// narrowed here, so only a few descriptions are folded and compared.
constexpr std::string_view kCommitmentCandidates =
    "SELECT s.id, s.description FROM commitments s WHERE s.direction = ?1 AND s.updated_at >= ?2 "
    "AND (instr(lower(s.description), ?3) > 0 OR instr(lower(s.description), ?4) > 0) "
    "AND EXISTS (SELECT 1 FROM state_provenance p JOIN event_log e ON e.id = p.event_id "
    "WHERE p.state_table = 'commitments' AND p.state_id = s.id AND e.app_bundle_id = ?5) ORDER BY s.id";
constexpr std::string_view kLoopCandidates =
    "SELECT s.id, s.description FROM open_loops s WHERE s.kind = ?1 AND s.updated_at >= ?2 "
    "AND (instr(lower(s.description), ?3) > 0 OR instr(lower(s.description), ?4) > 0) "
    "AND EXISTS (SELECT 1 FROM state_provenance p JOIN event_log e ON e.id = p.event_id "
    "WHERE p.state_table = 'open_loops' AND p.state_id = s.id AND e.app_bundle_id = ?5) ORDER BY s.id";

// A fortnight before `now`, or the earliest time there is.
int64_t oldest_update(int64_t now) {
  return now < std::numeric_limits<int64_t>::min() + kFortnightMs ? std::numeric_limits<int64_t>::min()
                                                                  : now - kFortnightMs;
}

}  // namespace

std::expected<std::optional<Twin>, SqliteError> find_twin(sqlite::Connection& connection, StateTable table,
                                                          std::string_view kind, std::string_view text,
                                                          std::string_view app_bundle_id, int64_t now,
                                                          ombrix_base::FunctionRef<bool(int64_t)> accept) {
  if (table != StateTable::Commitments && table != StateTable::OpenLoops) return std::nullopt;
  const std::string folded = fold(text);
  if (app_bundle_id.empty() || !specific(folded)) return std::nullopt;
  const std::array<std::string, 2> anchor = anchors(folded);
  // Read whole before `accept` runs, since it may read the same connection.
  const std::vector<Twin> candidates = OMBRIX_TRY(connection.query_rows_cached(
      table == StateTable::Commitments ? kCommitmentCandidates : kLoopCandidates,
      [](const sqlite::Statement& row) {
        sqlite::RowColumns columns(row);
        return columns.checked(Twin{.id = columns.integer(0), .description = columns.text(1)});
      },
      kind, oldest_update(now), anchor[0], anchor[1], app_bundle_id));
  for (const Twin& candidate : candidates) {
    if (similar(folded, fold(candidate.description)) && accept(candidate.id)) return candidate;
  }
  return std::nullopt;
}

}  // namespace ombrix_memory::state_collapse
