#include "ombrix_memory/state_collapse/apply.h"

#include <algorithm>
#include <compare>
#include <string>
#include <vector>

#include "ombrix_base/try.h"
#include "ombrix_memory/atomic_scope.h"
#include "ombrix_memory/search_documents/rebuild.h"
#include "ombrix_memory/state_collapse/grouping.h"
#include "ombrix_memory/state_collapse/rows.h"
#include "ombrix_memory/state_collapse/text.h"
#include "ombrix_memory/state_edit/remove.h"

namespace ombrix_memory::state_collapse {
namespace {

using sqlite::SqliteError;
using state::StateTable;

// Links for events the survivor already stands on stay with the folded row and go with it.
constexpr std::string_view kMoveEvidence =
    "UPDATE state_provenance SET state_id = ?1 WHERE state_table = ?2 AND state_id = ?3 "
    "AND event_id NOT IN (SELECT event_id FROM state_provenance WHERE state_table = ?2 AND state_id = ?1)";

constexpr std::string_view kFillCommitmentLinks =
    "UPDATE commitments SET counterparty_id = COALESCE(counterparty_id, ?2), project_id = COALESCE(project_id, ?3), "
    "due_at = COALESCE(due_at, ?4) WHERE id = ?1 AND user_pinned = 0";
constexpr std::string_view kFillLoopLinks =
    "UPDATE open_loops SET counterparty_id = COALESCE(counterparty_id, ?2), project_id = COALESCE(project_id, ?3) "
    "WHERE id = ?1 AND user_pinned = 0";

constexpr std::string_view kDueStatus =
    "SELECT CASE WHEN due_at IS NOT NULL AND due_at < ?2 THEN 'overdue' ELSE 'open' END FROM commitments "
    "WHERE id = ?1";

// ?1 the survivor, ?2 its status, ?3 the group's creation time, ?4 now. An open loop's opening
// moves back with its creation.
constexpr std::string_view kUpdateCommitment =
    "UPDATE commitments SET status = ?2, created_at = ?3, "
    "last_evidence_at = max(last_evidence_at, coalesce((SELECT max(e.ts) FROM state_provenance p "
    "JOIN event_log e ON e.id = p.event_id WHERE p.state_table = 'commitments' AND p.state_id = ?1), 0)), "
    "updated_at = max(updated_at + 1, ?4) WHERE id = ?1";
constexpr std::string_view kUpdateLoop =
    "UPDATE open_loops SET status = ?2, created_at = ?3, opened_at = min(opened_at, ?3), "
    "last_evidence_at = max(last_evidence_at, coalesce((SELECT max(e.ts) FROM state_provenance p "
    "JOIN event_log e ON e.id = p.event_id WHERE p.state_table = 'open_loops' AND p.state_id = ?1), 0)), "
    "updated_at = max(updated_at + 1, ?4) WHERE id = ?1";

// Whether the rows, read again, still make the group they were found as.
bool still_a_group(const std::vector<Row>& rows, size_t ids) {
  if (rows.size() < 2 || rows.size() != ids) return false;
  if (ids == 2 && !specific(rows[0].text)) return false;
  for (size_t a = 0; a < rows.size(); ++a) {
    for (size_t b = a + 1; b < rows.size(); ++b) {
      if (!compatible(rows[a], rows[b])) return false;
    }
  }
  return true;
}

// The row that survives first: the user's pin, then the user's wording, then
// confidence, then age.
bool survives_before(const Row& a, const Row& b) {
  if (a.user_pinned != b.user_pinned) return a.user_pinned;
  if (a.wording_edited != b.wording_edited) return a.wording_edited;
  if (const auto order = std::strong_order(a.confidence, b.confidence); order != 0) return order > 0;
  return a.id < b.id;
}

std::expected<void, SqliteError> fold_into(sqlite::Connection& connection, StateTable table, const Row& survivor,
                                           const Row& folded) {
  OMBRIX_TRY(connection.execute_cached(kMoveEvidence, survivor.id, table.name(), folded.id));
  if (!survivor.user_pinned) {
    if (table == StateTable::Commitments) {
      OMBRIX_TRY(connection.execute_cached(kFillCommitmentLinks, survivor.id, folded.counterparty_id, folded.project_id,
                                           folded.due_at));
    } else {
      OMBRIX_TRY(connection.execute_cached(kFillLoopLinks, survivor.id, folded.counterparty_id, folded.project_id));
    }
  }
  OMBRIX_TRY(state_edit::remove_state_row(connection, table, folded.id));
  return {};
}

}  // namespace

std::expected<uint64_t, SqliteError> apply_collapse_group(sqlite::Connection& connection, StateTable table,
                                                          std::span<const int64_t> ids, int64_t now) {
  if (table != StateTable::Commitments && table != StateTable::OpenLoops) return 0;
  auto write = OMBRIX_TRY(atomic_scope::transaction_with_behavior(connection, atomic_scope::Behavior::Immediate));
  std::vector<Row> rows = OMBRIX_TRY(load_rows(connection, table, ids));
  if (!still_a_group(rows, ids.size())) return 0;

  std::ranges::stable_sort(rows, survives_before);
  const Row& survivor = rows.front();
  int64_t created_at = survivor.created_at;
  for (auto folded = rows.begin() + 1; folded != rows.end(); ++folded) {
    OMBRIX_TRY(fold_into(connection, table, survivor, *folded));
    created_at = std::min(created_at, folded->created_at);
  }

  std::string status = survivor.status;
  if (table == StateTable::Commitments && !survivor.user_pinned) {
    status = OMBRIX_TRY(connection.query_row_cached(
        kDueStatus, [](const sqlite::Statement& row) { return row.column_text(0); }, survivor.id, now));
  }
  OMBRIX_TRY(connection.execute_cached(table == StateTable::Commitments ? kUpdateCommitment : kUpdateLoop, survivor.id,
                                       status, created_at, now));
  OMBRIX_TRY(std::move(write).commit());

  for (const Row& row : rows) {
    search_documents::project_source_after_write(connection, search_documents::SourceRef::state(table, row.id), now);
  }
  return rows.size() - 1;
}

}  // namespace ombrix_memory::state_collapse
