#pragma once

#include <string>
#include <string_view>

// The confidence the user is shown, as SQL over the stored row: adjusted in the
// statement that reads it and never written back, so every reader shows the
// same figure and the stored one only ever changes by evidence or the user.
namespace ombrix_memory::state {

// The confidence of the people row (projects row when `project`) under `alias`:
// at least 0.85 while its entity page is visible (entity_pages::visible_sql),
// the stored confidence otherwise. `alias` is a name of the program's own.
std::string visible_floor_sql(bool project, std::string_view alias);

// A common table expression for a WITH clause, `live_disputes (earlier_id,
// later_id)`: the open commitment disputes whose two commitments are both still
// live (open or overdue, neither aged nor merged) and at least 0.5 confident.
// Materialised, so a statement gathers the disputed ids once, not per row.
inline constexpr std::string_view kLiveDisputes =
    "live_disputes AS MATERIALIZED ("
    "  SELECT d.earlier_id, d.later_id FROM state_disputes d "
    "  JOIN commitments earlier ON earlier.id = d.earlier_id JOIN commitments later ON later.id = d.later_id "
    "  WHERE d.status = 'open' AND d.state_table = 'commitments' "
    "  AND earlier.confidence >= 0.5 AND earlier.aged_at IS NULL AND earlier.merged_into IS NULL "
    "  AND earlier.status IN ('open', 'overdue') "
    "  AND later.confidence >= 0.5 AND later.aged_at IS NULL AND later.merged_into IS NULL "
    "  AND later.status IN ('open', 'overdue'))";

// The confidence of the commitment under `alias`, in a statement whose WITH
// clause holds kLiveDisputes: at most 0.79 while the user has not pinned it and
// it stands in a live dispute, the stored confidence otherwise.
std::string dispute_cap_sql(std::string_view alias);

}  // namespace ombrix_memory::state
