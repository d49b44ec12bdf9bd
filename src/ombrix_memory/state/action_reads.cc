#include "ombrix_memory/state/action_reads.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>

#include "ombrix_base/try.h"
#include "ombrix_memory/atomic_scope.h"
#include "ombrix_memory/sqlite/collect_rows.h"
#include "ombrix_memory/sqlite/row_columns.h"
#include "ombrix_memory/state/evidence.h"
#include "ombrix_memory/state/shown_confidence.h"

namespace ombrix_memory::state {
namespace {

using sqlite::RowColumns;
using sqlite::SqliteError;
using sqlite::SqlLiteral;
using sqlite::Statement;

constexpr int64_t kAll = std::numeric_limits<int64_t>::max();
constexpr SqlLiteral kById = "id = ?1";
constexpr SqlLiteral kLive = "?1 = 1 AND aged_at IS NULL AND merged_into IS NULL";

// ?1 the caller's parameter (inside its filter), ?2 the admitted ids, ?3 the limit. The caller's
// filter is bracketed so it cannot widen the admission. The limit is an expression because SQLite
// re-prepares a statement at every bind of a bare LIMIT parameter.
std::string commitments_sql(SqlLiteral filter, SqlLiteral order) {
  static const std::string kShownConfidence = dispute_cap_sql("commitments");
  return fmt::format(
      "WITH {} "
      "SELECT commitments.id, commitments.description, commitments.due_at, commitments.status, {}, "
      "NULL, commitments.deferred_until, commitments.updated_at, commitments.user_pinned, "
      "commitments.wording_edited "
      "FROM commitments "
      "WHERE ({}) AND (?2 IS NULL OR commitments.id IN (SELECT value FROM json_each(?2))) "
      "ORDER BY {} LIMIT CAST(?3 AS INTEGER)",
      kLiveDisputes, kShownConfidence, filter.text(), order.text());
}

// As above, {0} being the caller's filter and {1} its order. A scoped read (?2 set) never carries
// the counterparty's address; an `emails` column that is not a JSON array reads as holding none.
constexpr std::string_view kOpenLoops =
    "SELECT open_loops.id, open_loops.kind, open_loops.description, open_loops.staleness_days, "
    "open_loops.status, open_loops.confidence, NULL, "
    "CASE WHEN ?2 IS NULL THEN ("
    "  SELECT address.value FROM people counterparty, json_each("
    "    CASE WHEN json_valid(counterparty.emails) THEN "
    "      CASE json_type(counterparty.emails) WHEN 'array' THEN counterparty.emails END END) address "
    "  WHERE counterparty.id = open_loops.counterparty_id AND address.type = 'text' "
    "  ORDER BY address.key LIMIT 1) END, "
    "open_loops.user_pinned = 0 AND EXISTS ("
    "  SELECT 1 FROM mail_triage m WHERE m.open_loop_id = open_loops.id AND m.stage = 'local'), "
    "open_loops.deferred_until, open_loops.updated_at, open_loops.user_pinned, open_loops.wording_edited "
    "FROM open_loops "
    "WHERE ({0}) AND (?2 IS NULL OR open_loops.id IN (SELECT value FROM json_each(?2))) "
    "ORDER BY {1} LIMIT CAST(?3 AS INTEGER)";

// A row as read, before its evidence decides whether it is kept.
template <class Row>
struct Candidate {
  Row row;
  bool pinned = false;
  bool wording_edited = false;
};

std::expected<Candidate<CommitmentRow>, SqliteError> read_commitment(const Statement& row) {
  RowColumns columns(row);
  return columns.checked(Candidate<CommitmentRow>{
      .row =
          {
              .id = columns.integer(0),
              .description = columns.text(1),
              .due_at = columns.optional_integer(2),
              .status = columns.text(3),
              .confidence = columns.real(4),
              .deferred_until = columns.optional_integer(6),
              .updated_at = columns.integer(7),
          },
      .pinned = columns.integer(8) != 0,
      .wording_edited = columns.integer(9) != 0,
  });
}

std::expected<Candidate<OpenLoopRow>, SqliteError> read_open_loop(const Statement& row) {
  RowColumns columns(row);
  return columns.checked(Candidate<OpenLoopRow>{
      .row =
          {
              .id = columns.integer(0),
              .kind = columns.text(1),
              .description = columns.text(2),
              .staleness_days = columns.integer(3),
              .status = columns.text(4),
              .confidence = columns.real(5),
              .counterparty_email = columns.optional_text(7),
              .mail_triage_local = columns.integer(8) != 0,
              .deferred_until = columns.optional_integer(9),
              .updated_at = columns.integer(10),
          },
      .pinned = columns.integer(11) != 0,
      .wording_edited = columns.integer(12) != 0,
  });
}

template <class Row, class Read>
std::expected<std::vector<Row>, SqliteError> admitted_rows(sqlite::Connection& connection, StateTable table,
                                                           const std::string& sql, int64_t parameter,
                                                           const std::optional<AdmittedIds>& admitted, int64_t limit,
                                                           Read read) {
  auto scope = OMBRIX_TRY(atomic_scope::transaction_with_behavior(connection, atomic_scope::Behavior::Deferred));
  std::vector<Candidate<Row>> candidates;
  {
    auto statement = OMBRIX_TRY(connection.prepare_cached(sql));
    // SQLite counts the unused ?1 below ?2 and ?3, so a filter that forgot it would bind nothing.
    if (!statement.uses_parameter(1)) {
      return std::unexpected(SqliteError::of(sqlite::SqliteErrorKind::InvalidParameterCount, "?1"));
    }
    OMBRIX_TRY(statement.bind_all(parameter, admitted_json(admitted), std::max<int64_t>(limit, 0)));
    candidates = OMBRIX_TRY(sqlite::collect_rows(statement, read));
  }
  // A row the user both pinned and reworded keeps no proof from old evidence, so it is not looked up.
  std::vector<int64_t> looked_up;
  for (const Candidate<Row>& candidate : candidates) {
    if (!(candidate.pinned && candidate.wording_edited)) looked_up.push_back(candidate.row.id);
  }
  const auto sources = OMBRIX_TRY(first_action_sources(connection, table, looked_up));
  std::vector<Row> kept;
  kept.reserve(candidates.size());
  for (Candidate<Row>& candidate : candidates) {
    if (const auto source = sources.find(candidate.row.id); source != sources.end()) {
      candidate.row.evidence_event_id = source->second;
    } else if (!candidate.pinned) {
      continue;
    }
    kept.push_back(std::move(candidate.row));
  }
  OMBRIX_TRY(std::move(scope).commit());
  return kept;
}

template <class Row>
std::optional<Row> first_of(std::vector<Row> rows) {
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

}  // namespace

std::expected<std::vector<CommitmentRow>, SqliteError> commitments_where_limit_admitted(
    sqlite::Connection& connection, SqlLiteral filter, int64_t parameter, const std::optional<AdmittedIds>& admitted,
    int64_t limit) {
  return admitted_rows<CommitmentRow>(connection, StateTable::Commitments, commitments_sql(filter, kDisplayOrder),
                                      parameter, admitted, limit, read_commitment);
}

std::expected<std::vector<OpenLoopRow>, SqliteError> open_loops_where_limit_admitted(
    sqlite::Connection& connection, SqlLiteral filter, int64_t parameter, SqlLiteral order,
    const std::optional<AdmittedIds>& admitted, int64_t limit) {
  return admitted_rows<OpenLoopRow>(connection, StateTable::OpenLoops,
                                    fmt::format(kOpenLoops, filter.text(), order.text()), parameter, admitted, limit,
                                    read_open_loop);
}

std::expected<std::optional<CommitmentRow>, SqliteError> get_commitment(sqlite::Connection& connection, int64_t id) {
  return first_of(OMBRIX_TRY(commitments_where_limit_admitted(connection, kById, id, std::nullopt, kAll)));
}

std::expected<std::optional<OpenLoopRow>, SqliteError> get_open_loop(sqlite::Connection& connection, int64_t id) {
  return first_of(
      OMBRIX_TRY(open_loops_where_limit_admitted(connection, kById, id, kDisplayOrder, std::nullopt, kAll)));
}

std::expected<std::vector<CommitmentRow>, SqliteError> list_commitments(sqlite::Connection& connection) {
  return commitments_where_limit_admitted(connection, kLive, 1, std::nullopt, kAll);
}

std::expected<std::vector<OpenLoopRow>, SqliteError> list_open_loops(sqlite::Connection& connection) {
  return open_loops_where_limit_admitted(connection, kLive, 1, kDisplayOrder, std::nullopt, kAll);
}

}  // namespace ombrix_memory::state
