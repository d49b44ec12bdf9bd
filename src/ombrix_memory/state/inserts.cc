#include "ombrix_memory/state/inserts.h"

#include "ombrix_base/try.h"
#include "ombrix_memory/atomic_scope.h"
#include "ombrix_memory/search_documents/rebuild.h"
#include "ombrix_memory/state/quotes.h"

namespace ombrix_memory::state {
namespace {

using sqlite::SqliteError;

std::expected<void, SqliteError> link_evidence(sqlite::Connection& connection, StateTable table, int64_t row_id,
                                               EvidencePair evidence, std::optional<std::string_view> quote) {
  OMBRIX_TRY(connection.execute_cached(
      "INSERT INTO state_provenance (state_table, state_id, event_id, weight) VALUES (?1, ?2, ?3, ?4)", table.name(),
      row_id, evidence.event_id, evidence.weight));
  // A quote the event does not hold is simply not kept; the link stands without one.
  if (quote) OMBRIX_TRY(retain_quote(connection, table, row_id, evidence.event_id, *quote));
  return {};
}

// Inserts the row `insert_row` writes and its links, together or not at all.
std::expected<int64_t, SqliteError> insert_linked(sqlite::Connection& connection, StateTable table,
                                                  std::span<const EvidencePair> evidence,
                                                  std::optional<std::string_view> quote, InsertRow insert_row) {
  auto scope = OMBRIX_TRY(atomic_scope::transaction_with_behavior(connection, atomic_scope::Behavior::Deferred));
  const int64_t id = OMBRIX_TRY(insert_row(connection));
  for (const EvidencePair& pair : evidence) OMBRIX_TRY(link_evidence(connection, table, id, pair, quote));
  OMBRIX_TRY(std::move(scope).commit());
  return id;
}

std::expected<int64_t, SqliteError> inserted_id(sqlite::Connection& connection,
                                                std::expected<int64_t, SqliteError> changed) {
  if (!changed) return std::unexpected(changed.error());
  return connection.last_insert_rowid();
}

}  // namespace

std::string_view direction_name(Direction direction) { return direction == Direction::Mine ? "mine" : "theirs"; }

std::string_view commitment_status_name(CommitmentStatus status) {
  switch (status) {
    case CommitmentStatus::Open: return "open";
    case CommitmentStatus::Done: return "done";
    case CommitmentStatus::Overdue: return "overdue";
    case CommitmentStatus::Cancelled: return "cancelled";
  }
  return "open";
}

std::string_view loop_kind_name(LoopKind kind) {
  switch (kind) {
    case LoopKind::ReplyNeeded: return "reply_needed";
    case LoopKind::WaitingOnThem: return "waiting_on_them";
    case LoopKind::ReviewPending: return "review_pending";
    case LoopKind::DecisionPending: return "decision_pending";
    case LoopKind::FollowUp: return "follow_up";
    case LoopKind::Other: return "other";
  }
  return "other";
}

std::expected<int64_t, MemoryError> insert_commitment_with_quote(sqlite::Connection& connection,
                                                                 const NewCommitment& commitment,
                                                                 std::span<const EvidencePair> evidence,
                                                                 std::optional<std::string_view> quote) {
  // A commitment with no event behind it would be a belief standing on nothing.
  if (evidence.empty()) return std::unexpected(MemoryError::EmptyProvenance{});
  const int64_t id =
      OMBRIX_TRY(insert_linked(connection, StateTable::Commitments, evidence, quote, [&](sqlite::Connection& c) {
        return inserted_id(
            c, c.execute_cached("INSERT INTO commitments (direction, counterparty_id, description, due_at, status, "
                                "project_id, confidence, base_confidence, created_at, updated_at, last_evidence_at) "
                                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7, ?8, ?8, ?8)",
                                direction_name(commitment.direction), commitment.counterparty_id,
                                commitment.description, commitment.due_at, commitment_status_name(commitment.status),
                                commitment.project_id, commitment.confidence, commitment.now));
      }));
  search_documents::project_source_after_write(
      connection, search_documents::SourceRef::state(StateTable::Commitments, id), commitment.now);
  return id;
}

std::expected<int64_t, MemoryError> insert_open_loop_with_quote(sqlite::Connection& connection,
                                                                const NewOpenLoop& open_loop, EvidencePair evidence,
                                                                std::optional<std::string_view> quote) {
  const int64_t id =
      OMBRIX_TRY(insert_linked(connection, StateTable::OpenLoops, {&evidence, 1}, quote, [&](sqlite::Connection& c) {
        return inserted_id(
            c, c.execute_cached("INSERT INTO open_loops (kind, description, counterparty_id, project_id, opened_at, "
                                "staleness_days, status, confidence, base_confidence, created_at, updated_at, "
                                "last_evidence_at) VALUES (?1, ?2, ?3, ?4, ?5, 0, 'open', ?6, ?6, ?7, ?7, ?7)",
                                loop_kind_name(open_loop.kind), open_loop.description, open_loop.counterparty_id,
                                open_loop.project_id, open_loop.opened_at, open_loop.confidence, open_loop.now));
      }));
  search_documents::project_source_after_write(
      connection, search_documents::SourceRef::state(StateTable::OpenLoops, id), open_loop.now);
  return id;
}

std::expected<int64_t, MemoryError> insert_with_quote(sqlite::Connection& connection, StateTable table,
                                                      EvidencePair evidence, std::string_view quote,
                                                      InsertRow insert_row) {
  return insert_linked(connection, table, {&evidence, 1}, quote, insert_row);
}

}  // namespace ombrix_memory::state
