#include "ombrix_memory/state_split/split.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <utility>

#include "ombrix_base/try.h"
#include "ombrix_memory/ascii.h"
#include "ombrix_memory/atomic_scope.h"
#include "ombrix_memory/entity_names.h"
#include "ombrix_memory/search_documents/rebuild.h"
#include "ombrix_memory/sqlite/row_columns.h"
#include "ombrix_memory/state_merge/merge.h"
#include "ombrix_memory/wiki_relations.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::state_split {
namespace {

using state::StateTable;
using state_edit::Refusal;
using state_merge::Answer;
using state_merge::NotFound;

constexpr size_t kNameLimit = 512;

// A person's aliases, emails and handles, in that order of search.
constexpr size_t kIdentifierKinds = 3;
using Identifiers = std::array<std::vector<std::string>, kIdentifierKinds>;

// An empty list is stored as NULL; one that cannot be written as "[]".
std::optional<std::string> stored(std::span<const std::string> list) {
  if (list.empty()) return std::nullopt;
  return entity_names::stored_list(list).value_or("[]");
}

bool same_identifier(std::string_view stored, std::string_view given) {
  return ascii_lower(ombrix_redact::unicode::trim_white_space(stored)) == ascii_lower(given);
}

// Takes the requested identifiers off the person and answers them, each in
// the list it was found in; none when one is not the person's. Only a list
// that lost an entry is written back, so a column that does not read as a
// list of names is left as it is.
std::expected<std::optional<Identifiers>, sqlite::SqliteError> take_identifiers(
    sqlite::Connection& connection, int64_t person, std::span<const std::string> requested) {
  Identifiers moved;
  if (requested.empty()) return moved;
  using Columns = std::array<std::optional<std::string>, kIdentifierKinds>;
  const Columns columns = OMBRIX_TRY(connection.query_row_cached(
      "SELECT aliases, emails, handles FROM people WHERE id = ?1",
      [](const sqlite::Statement& row) {
        sqlite::RowColumns read(row);
        return read.checked(Columns{read.optional_text(0), read.optional_text(1), read.optional_text(2)});
      },
      person));
  Identifiers kept;
  std::array<bool, kIdentifierKinds> changed{};
  for (size_t kind = 0; kind < kIdentifierKinds; ++kind) kept[kind] = json_list(columns[kind]);
  for (const std::string& identifier : requested) {
    bool found = false;
    for (size_t kind = 0; kind < kIdentifierKinds && !found; ++kind) {
      const auto entry = std::ranges::find_if(
          kept[kind], [&](const std::string& stored) { return same_identifier(stored, identifier); });
      if (entry == kept[kind].end()) continue;
      moved[kind].push_back(std::move(*entry));
      kept[kind].erase(entry);
      changed[kind] = found = true;
    }
    if (!found) return std::nullopt;
  }
  Columns written = columns;
  for (size_t kind = 0; kind < kIdentifierKinds; ++kind) {
    if (changed[kind]) written[kind] = stored(kept[kind]);
  }
  OMBRIX_TRY(connection.execute_cached("UPDATE people SET aliases = ?2, emails = ?3, handles = ?4 WHERE id = ?1",
                                       person, written[0], written[1], written[2]));
  return moved;
}

// The new record takes an id past every id the table or its blocks have
// named: a split record that was deleted frees its id, and the record taking
// it must not inherit that split's block and moved events, nor collide with it.
std::expected<int64_t, sqlite::SqliteError> create_record(sqlite::Connection& connection, const SplitRequest& request,
                                                          const std::string& name, const Identifiers& moved,
                                                          int64_t now) {
  static const std::array<std::string, 4> kFreshId = state::per_table(
      "SELECT max(COALESCE((SELECT max(id) FROM {}), 0), COALESCE((SELECT max(max(kept_id, split_id)) "
      "FROM state_merge_blocks WHERE state_table = ?1), 0)) + 1");
  const int64_t id = OMBRIX_TRY(connection.query_row_cached(
      kFreshId[request.table], [](const sqlite::Statement& row) { return row.column_int64(0); },
      request.table.name()));
  if (request.table == StateTable::People) {
    OMBRIX_TRY(connection.execute_cached(
        "INSERT INTO people (id, display_name, aliases, emails, handles, confidence, base_confidence, user_pinned, "
        "user_edited_at, created_at, updated_at, last_evidence_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, 1.0, 1.0, 1, ?6, ?6, ?6, ?6)",
        id, name, stored(moved[0]), stored(moved[1]), stored(moved[2]), now));
  } else {
    OMBRIX_TRY(connection.execute_cached(
        "INSERT INTO projects (id, name, status, confidence, base_confidence, user_pinned, user_edited_at, "
        "created_at, updated_at, last_evidence_at) "
        "SELECT ?1, ?2, status, 1.0, 1.0, 1, ?3, ?3, ?3, ?3 FROM projects WHERE id = ?4",
        id, name, now, request.id));
  }
  return id;
}

// Commitments and open loops of the kept record that stand only on moved
// events follow the new record; one with no evidence, or with any evidence
// left behind, stays.
std::expected<int64_t, sqlite::SqliteError> repoint_links(sqlite::Connection& connection, StateTable table,
                                                          int64_t kept, int64_t created,
                                                          const std::set<int64_t>& moved, int64_t now) {
  struct LinkTable {
    StateTable table;
    std::string_view ids;
    std::string_view repoint;
  };
  static constexpr std::array<LinkTable, 2> kPersonLinks = {{
      {StateTable::Commitments, "SELECT id FROM commitments WHERE counterparty_id = ?1",
       "UPDATE commitments SET counterparty_id = ?2, updated_at = ?3 WHERE id = ?1"},
      {StateTable::OpenLoops, "SELECT id FROM open_loops WHERE counterparty_id = ?1",
       "UPDATE open_loops SET counterparty_id = ?2, updated_at = ?3 WHERE id = ?1"},
  }};
  static constexpr std::array<LinkTable, 2> kProjectLinks = {{
      {StateTable::Commitments, "SELECT id FROM commitments WHERE project_id = ?1",
       "UPDATE commitments SET project_id = ?2, updated_at = ?3 WHERE id = ?1"},
      {StateTable::OpenLoops, "SELECT id FROM open_loops WHERE project_id = ?1",
       "UPDATE open_loops SET project_id = ?2, updated_at = ?3 WHERE id = ?1"},
  }};
  int64_t links_moved = 0;
  for (const LinkTable& links : table == StateTable::People ? kPersonLinks : kProjectLinks) {
    const std::vector<int64_t> ids = OMBRIX_TRY(connection.query_rows_cached(
        links.ids, [](const sqlite::Statement& row) { return row.column_int64(0); }, kept));
    for (int64_t id : ids) {
      const std::set<int64_t> events = OMBRIX_TRY(linked_events(connection, links.table, id));
      if (events.empty() || !std::ranges::includes(moved, events)) continue;
      links_moved += OMBRIX_TRY(connection.execute_cached(links.repoint, id, created, now));
    }
  }
  return links_moved;
}

// Everything of the split after the request's own checks, inside the caller's savepoint.
std::expected<Answer<SplitOutcome>, sqlite::SqliteError> split_in(sqlite::Connection& connection,
                                                                  const SplitRequest& request,
                                                                  const std::set<int64_t>& chosen,
                                                                  const std::string& name, int64_t now) {
  const StateTable table = request.table;
  if (!OMBRIX_TRY(state_merge::exists(connection, table, request.id))) return NotFound{};
  const std::set<int64_t> linked = OMBRIX_TRY(linked_events(connection, table, request.id));
  if (!std::ranges::includes(linked, chosen)) return Refusal{"invalid split: event not linked to this record"};
  if (chosen.size() >= linked.size()) return Refusal{"invalid split: nothing would be left"};

  const auto taken = OMBRIX_TRY(take_identifiers(connection, request.id, request.aliases));
  if (!taken) return Refusal{"invalid split: alias not on this record"};
  SplitOutcome outcome;
  outcome.new_id = OMBRIX_TRY(create_record(connection, request, name, *taken, now));

  for (int64_t event : chosen) {
    outcome.events_moved += OMBRIX_TRY(connection.execute_cached(
        "UPDATE state_provenance SET state_id = ?3 WHERE state_table = ?1 AND state_id = ?2 AND event_id = ?4",
        table.name(), request.id, outcome.new_id, event));
    OMBRIX_TRY(wiki_relations::move_endpoint(connection, table, request.id, outcome.new_id, event));
  }
  outcome.links_moved = OMBRIX_TRY(repoint_links(connection, table, request.id, outcome.new_id, chosen, now));

  static const std::array<std::string, 4> kNewEvidenceTime =
      state::per_table("UPDATE {} SET last_evidence_at = COALESCE(?2, ?3) WHERE id = ?1");
  static const std::array<std::string, 4> kConfirmKept = state::per_table(
      "UPDATE {} SET confidence = 1.0, base_confidence = 1.0, user_pinned = 1, user_edited_at = ?2, "
      "updated_at = ?2, last_evidence_at = COALESCE(?3, last_evidence_at) WHERE id = ?1");
  OMBRIX_TRY(connection.execute_cached(kNewEvidenceTime[table], outcome.new_id,
                                       OMBRIX_TRY(max_event_ts(connection, table, outcome.new_id)), now));
  OMBRIX_TRY(connection.execute_cached(kConfirmKept[table], request.id, now,
                                       OMBRIX_TRY(max_event_ts(connection, table, request.id))));

  OMBRIX_TRY(connection.execute_cached(
      "INSERT INTO state_merge_blocks (state_table, kept_id, split_id, created_at) VALUES (?1, ?2, ?3, ?4)",
      table.name(), request.id, outcome.new_id, now));
  const int64_t block = connection.last_insert_rowid();
  for (int64_t event : chosen) {
    OMBRIX_TRY(connection.execute_cached(
        "INSERT OR IGNORE INTO state_split_events (block_id, event_id) VALUES (?1, ?2)", block, event));
  }
  outcome.identifiers_moved = static_cast<int64_t>(request.aliases.size());
  return outcome;
}

}  // namespace

std::expected<state_merge::Answer<SplitOutcome>, sqlite::SqliteError> split(sqlite::Connection& connection,
                                                                          const SplitRequest& request, int64_t now) {
  if (request.table != StateTable::People && request.table != StateTable::Projects) {
    return Refusal{"invalid table for split"};
  }
  if (request.event_ids.empty()) return Refusal{"invalid split: no events chosen"};
  if (request.table == StateTable::Projects && !request.aliases.empty()) return Refusal{"invalid field for table"};
  auto name = state_edit::clean_text(request.name, kNameLimit, /*empty_allowed=*/false);
  if (!name) return std::move(name.error());
  const std::set<int64_t> chosen(request.event_ids.begin(), request.event_ids.end());

  auto scope = OMBRIX_TRY(atomic_scope::transaction_with_behavior(connection, atomic_scope::Behavior::Immediate));
  Answer<SplitOutcome> answer = OMBRIX_TRY(split_in(connection, request, chosen, **name, now));
  const auto* outcome = std::get_if<SplitOutcome>(&answer);
  if (!outcome) return answer;  // the scope rolls back whatever was written
  OMBRIX_TRY(std::move(scope).commit());
  for (const int64_t id : {request.id, outcome->new_id}) {
    search_documents::project_source_after_write(connection, search_documents::SourceRef::state(request.table, id), now);
  }
  return answer;
}

std::expected<std::set<int64_t>, sqlite::SqliteError> linked_events(sqlite::Connection& connection,
                                                                   state::StateTable table, int64_t id) {
  const std::vector<int64_t> events = OMBRIX_TRY(connection.query_rows_cached(
      "SELECT DISTINCT event_id FROM state_provenance WHERE state_table = ?1 AND state_id = ?2",
      [](const sqlite::Statement& row) { return row.column_int64(0); }, table.name(), id));
  return std::set<int64_t>(events.begin(), events.end());
}

std::expected<std::optional<int64_t>, sqlite::SqliteError> max_event_ts(sqlite::Connection& connection,
                                                                       state::StateTable table, int64_t id) {
  return connection.query_row_cached(
      "SELECT max(e.ts) FROM state_provenance p JOIN event_log e ON e.id = p.event_id "
      "WHERE p.state_table = ?1 AND p.state_id = ?2",
      [](const sqlite::Statement& row) { return row.column_optional_int64(0); }, table.name(), id);
}

std::vector<std::string> json_list(std::optional<std::string_view> text) {
  if (!text) return {};
  const nlohmann::json parsed = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_array()) return {};
  std::vector<std::string> list;
  for (const nlohmann::json& element : parsed) {
    if (!element.is_string()) return {};
    list.push_back(element.get<std::string>());
  }
  return list;
}

}  // namespace ombrix_memory::state_split
