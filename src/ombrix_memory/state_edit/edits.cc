#include "ombrix_memory/state_edit/edits.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "ombrix_base/try.h"
#include "ombrix_memory/ascii.h"
#include "ombrix_memory/atomic_scope.h"
#include "ombrix_memory/search_documents/rebuild.h"
#include "ombrix_memory/state_edit/remove.h"
#include "ombrix_memory/state_edit/suppressions.h"

namespace ombrix_memory::state_edit {
namespace {

using sqlite::SqliteError;
using state::StateTable;

constexpr size_t kDescriptionLimit = 4000;
constexpr size_t kNameLimit = 512;
constexpr size_t kSummaryLimit = 4000;
constexpr size_t kListEntryLimit = 200;
constexpr size_t kListEntries = 20;
constexpr size_t kChannelLimit = 40;

std::unexpected<Refusal> refuse(std::string message) { return std::unexpected(Refusal{std::move(message)}); }

// The outcome of an edit refused before it touched the memory.
template <class T>
std::expected<EditOutcome<T>, SqliteError> refused(Refusal refusal) {
  return EditOutcome<T>(std::unexpect, std::move(refusal));
}

// The fields of a patch, in the order their assignments are built.
enum Field : uint8_t { Name, Summary, Aliases, Emails, Handles, Channel, Description, Status, DueAt, DeferredUntil };
constexpr size_t kFieldCount = 10;

// The column each field writes, per table in table order; empty where the
// table does not take the field. These names, and the table names, are the
// only identifiers an update's SQL is built from.
constexpr std::array<std::array<std::string_view, 4>, kFieldCount> kColumns = {{
    {"display_name", "name", "", ""},
    {"relationship_summary", "summary", "", ""},
    {"aliases", "", "", ""},
    {"emails", "", "", ""},
    {"handles", "", "", ""},
    {"interaction_channel", "", "", ""},
    {"", "", "description", "description"},
    {"", "status", "status", "status"},
    {"", "", "due_at", ""},
    {"", "", "deferred_until", "deferred_until"},
}};

std::array<bool, kFieldCount> present_fields(const StatePatch& patch) {
  return {patch.name.has_value(),          patch.summary.has_value(), patch.aliases.has_value(),
          patch.emails.has_value(),        patch.handles.has_value(), patch.channel.has_value(),
          patch.description.has_value(),   patch.status.has_value(),  patch.due_at.has_value(),
          patch.deferred_until.has_value()};
}

using Value = std::variant<std::nullptr_t, int64_t, std::string>;

struct Assignment {
  std::string_view column;  // from kColumns, or a pin column
  Value value;
};

Value value_of(std::optional<std::string> text) {
  if (text) return std::move(*text);
  return nullptr;
}

Value value_of(std::optional<int64_t> time) {
  if (time) return *time;
  return nullptr;
}

// A text that may be cleared: none, or one that cleans to nothing, is NULL.
std::expected<Value, Refusal> clearable_text(const std::optional<std::string>& text, size_t limit) {
  if (!text) return nullptr;
  return value_of(OMBRIX_TRY(clean_text(*text, limit, /*empty_allowed=*/true)));
}

// A list column as the user left it: each entry cleaned, blank entries and
// repeats (ASCII letters compared without case) dropped, the first spelling
// and the order kept; a compact JSON array, or NULL when nothing is left.
std::expected<Value, Refusal> list_value(std::span<const std::string> entries) {
  std::vector<std::string> kept;
  std::unordered_set<std::string> seen;
  for (const std::string& entry : entries) {
    std::optional<std::string> cleaned = OMBRIX_TRY(clean_text(entry, kListEntryLimit, /*empty_allowed=*/true));
    if (cleaned && seen.insert(ascii_lower(*cleaned)).second) kept.push_back(std::move(*cleaned));
  }
  if (kept.size() > kListEntries) return refuse("invalid too many entries");
  if (kept.empty()) return nullptr;
  // Cleaning keeps invalid UTF-8 bytes, which the JSON writer would throw on.
  return nlohmann::json(kept).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

struct PlannedUpdate {
  std::vector<Assignment> assignments;
  std::optional<std::string> description;  // the new description, cleaned
};

// The assignments of an update, in their order, or the refusal of one of its texts.
std::expected<PlannedUpdate, Refusal> plan_of(StateTable table, const StatePatch& patch) {
  auto column = [&](Field field) { return kColumns[field][table]; };
  PlannedUpdate plan;
  std::vector<Assignment>& assignments = plan.assignments;
  if (patch.name) {
    assignments.push_back({column(Name), value_of(OMBRIX_TRY(clean_text(*patch.name, kNameLimit, false)))});
  }
  if (patch.summary)
    assignments.push_back({column(Summary), OMBRIX_TRY(clearable_text(*patch.summary, kSummaryLimit))});
  for (auto [field, list] : {std::pair{Aliases, &patch.aliases}, {Emails, &patch.emails}, {Handles, &patch.handles}}) {
    if (*list) assignments.push_back({column(field), OMBRIX_TRY(list_value(**list))});
  }
  if (patch.channel)
    assignments.push_back({column(Channel), OMBRIX_TRY(clearable_text(*patch.channel, kChannelLimit))});
  if (patch.name || patch.summary || patch.description) assignments.push_back({"wording_edited", int64_t{1}});
  if (patch.description) {
    plan.description = OMBRIX_TRY(clean_text(*patch.description, kDescriptionLimit, false));
    assignments.push_back({column(Description), *plan.description});
  }
  if (patch.status) assignments.push_back({column(Status), *patch.status});
  if (patch.due_at) assignments.push_back({column(DueAt), value_of(*patch.due_at)});
  if (patch.deferred_until) assignments.push_back({column(DeferredUntil), value_of(*patch.deferred_until)});
  return plan;
}

// The checks of an update that need no database, then its plan.
std::expected<PlannedUpdate, Refusal> checked_plan(StateTable table, const StatePatch& patch) {
  const std::array<bool, kFieldCount> present = present_fields(patch);
  if (std::ranges::none_of(present, std::identity{})) return refuse("invalid empty edit");
  for (size_t field = 0; field < kFieldCount; ++field) {
    // A person's status is refused as a status, below, not as a field.
    const bool taken = !kColumns[field][table].empty() || field == size_t{Status};
    if (present[field] && !taken) return refuse("invalid field for table");
  }
  if (patch.status && !valid_status(table, *patch.status)) return refuse("invalid status");
  return plan_of(table, patch);
}

// The checks of a create that need no database, then its cleaned description.
EditOutcome<std::string> checked_description(const StateCreateRequest& request) {
  // The request parser refuses these already; a request built in code gets the same answer.
  if (request.table != StateTable::Commitments && request.table != StateTable::OpenLoops) {
    return refuse("invalid table");
  }
  if (request.due_at && request.table == StateTable::OpenLoops) return refuse("invalid field for table");
  return *OMBRIX_TRY(clean_text(request.description, kDescriptionLimit, false));
}

// The row's identity text: none when no row has the id; a row of a person or
// project without an extraction key holds no text.
std::expected<std::optional<std::optional<std::string>>, SqliteError> identity_of(sqlite::Connection& connection,
                                                                                  StateTable table, int64_t id) {
  static constexpr std::array<std::string_view, 4> kIdentity = {
      "SELECT extraction_key FROM people WHERE id = ?1",
      "SELECT extraction_key FROM projects WHERE id = ?1",
      "SELECT description FROM commitments WHERE id = ?1",
      "SELECT description FROM open_loops WHERE id = ?1",
  };
  return connection.query_optional_row_cached(
      kIdentity[table], [](const sqlite::Statement& row) { return row.column_optional_text(0); }, id);
}

// Runs the update's statement: the pin and the assignments, on the row `id`.
std::expected<int64_t, SqliteError> run_update(sqlite::Connection& connection, StateTable table, int64_t id,
                                               const std::vector<Assignment>& assignments, int64_t now) {
  std::string sql = "UPDATE ";
  sql += table.name();
  sql += " SET confidence = 1.0, base_confidence = 1.0, user_pinned = 1, user_edited_at = ?1, updated_at = ?1";
  int parameter = 2;
  for (const Assignment& assignment : assignments) {
    sql += ", ";
    sql += assignment.column;
    sql += " = ?" + std::to_string(++parameter);
  }
  sql += " WHERE id = ?2";
  sqlite::Statement statement = OMBRIX_TRY(connection.prepare(sql));
  OMBRIX_TRY(statement.bind(1, now));
  OMBRIX_TRY(statement.bind(2, id));
  parameter = 2;
  for (const Assignment& assignment : assignments) {
    OMBRIX_TRY(std::visit([&](const auto& value) { return statement.bind(++parameter, value); }, assignment.value));
  }
  OMBRIX_TRY(statement.execute());
  return connection.changes();
}

void refresh_projection(sqlite::Connection& connection, StateTable table, int64_t id, int64_t now) {
  search_documents::project_source_after_write(connection, search_documents::SourceRef::state(table, id), now);
}

}  // namespace

bool valid_status(StateTable table, std::string_view status) {
  static constexpr std::array<std::string_view, 4> kProject = {"active", "waiting", "paused", "done"};
  static constexpr std::array<std::string_view, 4> kCommitment = {"open", "done", "overdue", "cancelled"};
  static constexpr std::array<std::string_view, 2> kOpenLoop = {"open", "closed"};
  auto among = [&](std::span<const std::string_view> values) {
    return std::ranges::find(values, status) != values.end();
  };
  switch (table) {
    case StateTable::People: return false;
    case StateTable::Projects: return among(kProject);
    case StateTable::Commitments: return among(kCommitment);
    case StateTable::OpenLoops: return among(kOpenLoop);
  }
  return false;
}

std::expected<EditOutcome<std::optional<int64_t>>, SqliteError> create_state(sqlite::Connection& connection,
                                                                             const StateCreateRequest& request,
                                                                             int64_t now) {
  const EditOutcome<std::string> checked = checked_description(request);
  if (!checked) return refused<std::optional<int64_t>>(checked.error());
  const std::string& description = *checked;

  auto scope = OMBRIX_TRY(atomic_scope::transaction_with_behavior(connection, atomic_scope::Behavior::Immediate));
  if (request.person_id) {
    auto person = OMBRIX_TRY(connection.query_optional_row_cached(
        "SELECT id FROM people WHERE id = ?1", [](const sqlite::Statement& row) { return row.column_int64(0); },
        *request.person_id));
    if (!person) return std::optional<int64_t>();
  }
  if (request.table == StateTable::Commitments) {
    OMBRIX_TRY(connection.execute_cached(
        "INSERT INTO commitments (direction, counterparty_id, description, due_at, status, confidence, "
        "base_confidence, created_at, updated_at, last_evidence_at, user_edited_at, user_pinned, wording_edited) "
        "VALUES ('mine', ?1, ?2, ?3, 'open', 1.0, 1.0, ?4, ?4, ?4, ?4, 1, 1)",
        request.person_id, description, request.due_at, now));
  } else {
    OMBRIX_TRY(connection.execute_cached(
        "INSERT INTO open_loops (kind, description, counterparty_id, opened_at, staleness_days, status, confidence, "
        "base_confidence, created_at, updated_at, last_evidence_at, user_edited_at, user_pinned, wording_edited) "
        "VALUES ('other', ?1, ?2, ?3, 0, 'open', 1.0, 1.0, ?3, ?3, ?3, ?3, 1, 1)",
        description, request.person_id, now));
  }
  const int64_t id = connection.last_insert_rowid();
  OMBRIX_TRY(std::move(scope).commit());
  refresh_projection(connection, request.table, id, now);
  return std::optional<int64_t>(id);
}

std::expected<EditOutcome<bool>, SqliteError> update_state(sqlite::Connection& connection, StateTable table, int64_t id,
                                                           const StatePatch& patch, int64_t now) {
  // Everything that can refuse is decided before the memory is touched.
  EditOutcome<PlannedUpdate> plan = checked_plan(table, patch);
  if (!plan) return refused<bool>(plan.error());

  auto scope = OMBRIX_TRY(atomic_scope::transaction_with_behavior(connection, atomic_scope::Behavior::Immediate));
  const std::optional<std::optional<std::string>> current = OMBRIX_TRY(identity_of(connection, table, id));
  if (!current) return false;
  if (OMBRIX_TRY(run_update(connection, table, id, plan->assignments, now)) != 1) return false;
  // Only commitments and open loops take a description, and theirs is never NULL.
  if (plan->description && *current && **current != *plan->description) {
    OMBRIX_TRY(suppress(connection, table, **current, SuppressionReason::Edited, now));
  }
  OMBRIX_TRY(std::move(scope).commit());
  refresh_projection(connection, table, id, now);
  return true;
}

std::expected<bool, SqliteError> delete_state(sqlite::Connection& connection, StateTable table, int64_t id,
                                              int64_t now) {
  auto scope = OMBRIX_TRY(atomic_scope::transaction_with_behavior(connection, atomic_scope::Behavior::Immediate));
  const std::optional<std::optional<std::string>> identity = OMBRIX_TRY(identity_of(connection, table, id));
  if (!identity) return false;
  OMBRIX_TRY(remove_state_row(connection, table, id));
  if (*identity) OMBRIX_TRY(suppress(connection, table, **identity, SuppressionReason::Deleted, now));
  OMBRIX_TRY(std::move(scope).commit());
  refresh_projection(connection, table, id, now);
  return true;
}

}  // namespace ombrix_memory::state_edit
