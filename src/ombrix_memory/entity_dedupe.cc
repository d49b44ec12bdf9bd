#include "ombrix_memory/entity_dedupe.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <tuple>

#include "ombrix_base/try.h"
#include "ombrix_memory/atomic_scope.h"
#include "ombrix_memory/entity_names.h"
#include "ombrix_memory/entity_pages.h"
#include "ombrix_memory/memory_identity/entity_name_key.h"
#include "ombrix_memory/search_documents/rebuild.h"
#include "ombrix_memory/sqlite/row_columns.h"
#include "ombrix_memory/state_edit/remove.h"
#include "ombrix_memory/state_split/blocks.h"
#include "ombrix_memory/wiki_relations.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::entity_dedupe {
namespace {

namespace unicode = ombrix_redact::unicode;
using state::StateTable;

bool is_entity(StateTable table) { return table == StateTable::People || table == StateTable::Projects; }

// The pieces of one entity table that its row query is made of.
struct EntityColumns {
  std::string_view name;
  std::string_view summary;
  std::string_view is_self;
};

EntityColumns columns_of(StateTable table) {
  if (table == StateTable::People) {
    return {"display_name", "relationship_summary", "COALESCE(person_class, '') = 'self'"};
  }
  return {"name", "summary", "0"};
}

// A block counts for the rows holding its ids only when both existed when it
// was recorded: a row that later took over a deleted row's id is not the one
// the user kept apart.
std::expected<bool, sqlite::SqliteError> blocked(sqlite::Connection& connection, StateTable table, int64_t a,
                                                 int64_t b) {
  const std::optional<int64_t> decided = OMBRIX_TRY(state_split::is_merge_blocked(connection, table, a, b));
  if (!decided) return false;
  return OMBRIX_TRY(state_split::row_predates(connection, table, a, *decided)) &&
         OMBRIX_TRY(state_split::row_predates(connection, table, b, *decided));
}

std::expected<bool, sqlite::SqliteError> any_pair_blocked(sqlite::Connection& connection, StateTable table,
                                                          std::span<const Row> rows) {
  for (size_t i = 0; i < rows.size(); ++i) {
    for (size_t j = i + 1; j < rows.size(); ++j) {
      if (OMBRIX_TRY(blocked(connection, table, rows[i].id, rows[j].id))) return true;
    }
  }
  return false;
}

// A project keeps a name that is no repository path, work item or file name
// when one of the rows has it, in its best capitalisation; a person takes the
// fullest spelling of the survivor's name among the rows' names and the name
// the caller asked for. A name the user gave is never replaced.
std::string chosen_name(StateTable table, std::span<const Row> rows, std::optional<std::string_view> requested) {
  const Row& survivor = rows.front();
  if (survivor.user_edited) return survivor.name;
  if (table == StateTable::Projects) {
    std::string_view choice = survivor.name;
    for (const Row& row : rows) {
      const std::string_view trimmed = unicode::trim_white_space(row.name);
      if (!entity_pages::repo_path_project(row.name) && !entity_pages::project_work_item(trimmed) &&
          !entity_pages::source_filename(trimmed)) {
        choice = row.name;
        break;
      }
    }
    for (const Row& row : rows) {
      if (entity_names::better_case(choice, row.name)) return row.name;
    }
    return std::string(choice);
  }
  std::vector<std::string> candidates;
  for (const Row& row : rows.subspan(1)) candidates.push_back(row.name);
  if (requested) {
    const std::string_view trimmed = unicode::trim_white_space(*requested);
    const std::string key = memory_identity::entity_name_key(trimmed);
    const bool spells_a_row = std::ranges::any_of(
        rows, [&](const Row& row) { return spelling_keys(row.name, row.aliases).contains(key); });
    if (spells_a_row) candidates.emplace_back(trimmed);
  }
  return entity_names::fullest(survivor.name, candidates);
}

// Every row's name and aliases, the survivor's first. The other rows' names
// join the list even when the user curated the survivor's: the user asked
// for the records to be one, and a name dropped here could not be found again.
std::optional<std::string> merged_aliases(std::span<const Row> rows, const std::string& name) {
  std::vector<std::string> names;
  for (const Row& row : rows) {
    names.push_back(row.name);
    names.insert(names.end(), row.aliases.begin(), row.aliases.end());
  }
  const std::vector<std::string> aliases = entity_names::union_names(names, memory_identity::entity_name_key(name));
  if (aliases.empty()) return std::nullopt;
  return entity_names::stored_list(aliases);
}

// The most recently updated summary, the longer on a tie, the later row on a
// tie of both; none keeps the stored one, as it does for a survivor the user edited.
std::optional<std::string> chosen_summary(std::span<const Row> rows) {
  if (rows.front().user_edited) return std::nullopt;
  const Row* best = nullptr;
  for (const Row& row : rows) {
    if (unicode::trim_white_space(row.summary).empty()) continue;
    if (!best || std::pair(row.updated_at, row.summary.size()) >= std::pair(best->updated_at, best->summary.size())) {
      best = &row;
    }
  }
  return best ? std::optional<std::string>(best->summary) : std::nullopt;
}

struct Span {
  int64_t created_at = std::numeric_limits<int64_t>::max();
  int64_t last_evidence_at = 0;
};

std::expected<Span, sqlite::SqliteError> group_span(sqlite::Connection& connection, StateTable table,
                                                    std::span<const Row> rows) {
  static const std::array<std::string, 4> kSpan =
      state::per_table("SELECT created_at, last_evidence_at FROM {} WHERE id = ?1");
  Span span;
  for (const Row& row : rows) {
    const auto [created_at, last_evidence_at] = OMBRIX_TRY(connection.query_row_cached(
        kSpan[table],
        [](const sqlite::Statement& r) {
          sqlite::RowColumns columns(r);
          return columns.checked(std::pair(columns.integer(0), columns.integer(1)));
        },
        row.id));
    span.created_at = std::min(span.created_at, created_at);
    span.last_evidence_at = std::max(span.last_evidence_at, last_evidence_at);
  }
  return span;
}

// What the rows of a group of people know of how to reach the person.
struct Contacts {
  std::optional<std::string> emails;  // none keeps the stored list
  std::optional<std::string> handles;
  std::optional<std::string> channel;
  std::optional<int64_t> last_interaction_at;
};

std::optional<std::string> contact_list(std::span<const std::string> entries) {
  const std::vector<std::string> kept = entity_names::union_names(entries, "");
  if (kept.empty()) return std::nullopt;
  return entity_names::stored_list(kept);
}

// Every row's addresses and handles join the survivor's, as its names do.
std::expected<Contacts, sqlite::SqliteError> group_contacts(sqlite::Connection& connection,
                                                            std::span<const Row> rows) {
  struct Stored {
    std::optional<std::string> emails, handles, channel;
    std::optional<int64_t> last_interaction_at;
  };
  std::vector<std::string> emails, handles;
  Contacts contacts;
  for (const Row& row : rows) {
    const Stored stored = OMBRIX_TRY(connection.query_row_cached(
        "SELECT emails, handles, interaction_channel, last_interaction_at FROM people WHERE id = ?1",
        [](const sqlite::Statement& r) {
          sqlite::RowColumns columns(r);
          return columns.checked(Stored{columns.optional_text(0), columns.optional_text(1), columns.optional_text(2),
                                        columns.optional_integer(3)});
        },
        row.id));
    for (std::string& email : entity_names::parse_aliases(stored.emails)) emails.push_back(std::move(email));
    for (std::string& handle : entity_names::parse_aliases(stored.handles)) handles.push_back(std::move(handle));
    if (!contacts.channel) contacts.channel = stored.channel;
    if (stored.last_interaction_at) {
      contacts.last_interaction_at = std::max(contacts.last_interaction_at.value_or(*stored.last_interaction_at),
                                              *stored.last_interaction_at);
    }
  }
  contacts.emails = contact_list(emails);
  contacts.handles = contact_list(handles);
  return contacts;
}

// Moves one other row's evidence, work, relations and blocks onto the
// survivor, then removes the row with what is left of its evidence (the links
// to events the survivor already had). Evidence and relations move before the
// row goes: deleting the row, or an event's last link to it, deletes its
// relation evidence.
std::expected<void, sqlite::SqliteError> fold_into(sqlite::Connection& connection, StateTable table,
                                                   int64_t survivor, int64_t other) {
  // Of the other row's links to an event the survivor also has, the most
  // reviewed one with a quote speaks for it.
  OMBRIX_TRY(connection.execute_cached(
      "UPDATE state_provenance AS s SET "
      "quote = CASE WHEN o.batch_reviewed > s.batch_reviewed AND o.quote IS NOT NULL THEN o.quote "
      "ELSE COALESCE(s.quote, o.quote) END, "
      "batch_reviewed = max(s.batch_reviewed, o.batch_reviewed) "
      "FROM (SELECT event_id, quote, batch_reviewed, row_number() OVER (PARTITION BY event_id "
      "ORDER BY batch_reviewed DESC, quote IS NULL, id) AS rank FROM state_provenance "
      "WHERE state_table = ?2 AND state_id = ?3) AS o "
      "WHERE o.rank = 1 AND s.state_table = ?2 AND s.state_id = ?1 AND s.event_id = o.event_id "
      "AND (o.batch_reviewed > s.batch_reviewed OR (s.quote IS NULL AND o.quote IS NOT NULL))",
      survivor, table.name(), other));
  OMBRIX_TRY(connection.execute_cached(
      "UPDATE state_provenance SET state_id = ?1 WHERE state_table = ?2 AND state_id = ?3 "
      "AND event_id NOT IN (SELECT event_id FROM state_provenance WHERE state_table = ?2 AND state_id = ?1)",
      survivor, table.name(), other));
  static constexpr std::array<std::string_view, 2> kPersonWork = {
      "UPDATE commitments SET counterparty_id = ?1 WHERE counterparty_id = ?2",
      "UPDATE open_loops SET counterparty_id = ?1 WHERE counterparty_id = ?2",
  };
  static constexpr std::array<std::string_view, 3> kProjectWork = {
      "UPDATE commitments SET project_id = ?1 WHERE project_id = ?2",
      "UPDATE open_loops SET project_id = ?1 WHERE project_id = ?2",
      "UPDATE threads SET project_id = ?1 WHERE project_id = ?2",
  };
  const std::span<const std::string_view> work =
      table == StateTable::People ? std::span<const std::string_view>(kPersonWork) : kProjectWork;
  for (std::string_view sql : work) {
    OMBRIX_TRY(connection.execute_cached(sql, survivor, other));
  }
  // The user's decisions that the other row is not someone else hold for
  // the survivor that now carries it; left behind, the next candidate scan
  // would offer the survivor and that someone as a pair.
  static const std::array<std::string, 4> kCarryBlocks = state::per_table(
      "INSERT OR IGNORE INTO state_merge_blocks (state_table, kept_id, split_id, created_at) "
      "SELECT state_table, CASE kept_id WHEN ?2 THEN ?1 ELSE kept_id END, "
      "CASE split_id WHEN ?2 THEN ?1 ELSE split_id END, created_at FROM state_merge_blocks "
      "WHERE state_table = ?3 AND (kept_id = ?2 OR split_id = ?2) AND kept_id <> ?1 AND split_id <> ?1 "
      "AND created_at >= (SELECT created_at FROM {} WHERE id = ?2)");
  OMBRIX_TRY(connection.execute_cached(kCarryBlocks[table], survivor, other, table.name()));
  OMBRIX_TRY(wiki_relations::move_endpoint(connection, table, other, survivor, std::nullopt));
  OMBRIX_TRY(state_edit::remove_state_row(connection, table, other));
  return {};
}

std::expected<void, sqlite::SqliteError> update_survivor(sqlite::Connection& connection, StateTable table,
                                                         int64_t survivor, const std::string& name,
                                                         const std::optional<std::string>& aliases,
                                                         const std::optional<std::string>& summary, const Span& span,
                                                         const Contacts& contacts, int64_t now) {
  if (table == StateTable::Projects) {
    OMBRIX_TRY(connection.execute_cached(
        "UPDATE projects SET name = ?2, aliases = ?3, summary = COALESCE(?4, summary), "
        "created_at = min(created_at, ?5), last_evidence_at = max(last_evidence_at, ?6), "
        "updated_at = max(updated_at + 1, ?7) WHERE id = ?1",
        survivor, name, aliases, summary, span.created_at, span.last_evidence_at, now));
    return {};
  }
  OMBRIX_TRY(connection.execute_cached(
      "UPDATE people SET display_name = ?2, aliases = ?3, relationship_summary = COALESCE(?4, relationship_summary), "
      "emails = COALESCE(?5, emails), handles = COALESCE(?6, handles), "
      "interaction_channel = COALESCE(interaction_channel, ?7), "
      "last_interaction_at = CASE WHEN ?8 IS NULL THEN last_interaction_at "
      "WHEN last_interaction_at IS NULL THEN ?8 ELSE max(last_interaction_at, ?8) END, "
      "created_at = min(created_at, ?9), last_evidence_at = max(last_evidence_at, ?10), "
      "updated_at = max(updated_at + 1, ?11) WHERE id = ?1",
      survivor, name, aliases, summary, contacts.emails, contacts.handles, contacts.channel,
      contacts.last_interaction_at, span.created_at, span.last_evidence_at, now));
  return {};
}

}  // namespace

std::expected<std::vector<Row>, sqlite::SqliteError> load_where(sqlite::Connection& connection,
                                                               state::StateTable table, sqlite::SqlLiteral where,
                                                               std::string_view parameter) {
  if (!is_entity(table)) return std::vector<Row>();
  const EntityColumns columns = columns_of(table);
  const std::string sql = fmt::format(
      "SELECT id, {0}, aliases, COALESCE({1}, ''), "
      "(user_pinned != 0 OR user_edited_at IS NOT NULL OR wording_edited != 0), updated_at, {2} "
      "FROM {3} {4} ORDER BY id",
      columns.name, columns.summary, columns.is_self, table.name(), where.text());
  auto statement = OMBRIX_TRY(connection.prepare_cached(sql));
  if (statement.parameter_count() > 0) OMBRIX_TRY(statement.bind(1, parameter));
  return sqlite::collect_rows(statement, [](const sqlite::Statement& r) {
    sqlite::RowColumns columns(r);
    Row row{.id = columns.integer(0),
            .name = columns.text(1),
            .aliases = entity_names::parse_aliases(columns.optional_text(2)),
            .summary = columns.text(3),
            .user_edited = columns.integer(4) != 0,
            .updated_at = columns.integer(5),
            .is_self = columns.integer(6) != 0};
    return columns.checked(std::move(row));
  });
}

std::set<std::string> spelling_keys(std::string_view name, std::span<const std::string> aliases) {
  std::set<std::string> keys;
  if (std::string key = memory_identity::entity_name_key(name); !key.empty()) keys.insert(std::move(key));
  for (const std::string& alias : aliases) {
    if (std::string key = memory_identity::entity_name_key(alias); !key.empty()) keys.insert(std::move(key));
  }
  return keys;
}

std::expected<int64_t, sqlite::SqliteError> merge(sqlite::Connection& connection, state::StateTable table,
                                                  std::span<const int64_t> ids,
                                                  std::optional<std::string_view> requested_name, int64_t now) {
  if (!is_entity(table)) return 0;
  const std::string id_list = fmt::format("[{}]", fmt::join(ids, ","));
  std::vector<Row> loaded =
      OMBRIX_TRY(load_where(connection, table, "WHERE id IN (SELECT value FROM json_each(?1))", id_list));
  std::vector<Row> rows;
  for (int64_t id : ids) {
    auto found = std::ranges::find(loaded, id, &Row::id);
    if (found == loaded.end() || std::ranges::find(rows, id, &Row::id) != rows.end()) continue;
    rows.push_back(std::move(*found));
  }
  if (rows.size() < 2) return 0;
  // Two records the user curated stay two, and so do records the user kept apart.
  if (std::ranges::count(rows, true, &Row::user_edited) >= 2) return 0;
  if (OMBRIX_TRY(any_pair_blocked(connection, table, rows))) return 0;
  std::ranges::stable_sort(rows, {}, [](const Row& row) { return std::tuple(!row.user_edited, !row.is_self, row.id); });

  const int64_t survivor = rows.front().id;
  const std::string name = chosen_name(table, rows, requested_name);
  const std::optional<std::string> aliases = merged_aliases(rows, name);
  const std::optional<std::string> summary = chosen_summary(rows);
  const Span span = OMBRIX_TRY(group_span(connection, table, rows));
  const Contacts contacts =
      table == StateTable::People ? OMBRIX_TRY(group_contacts(connection, rows)) : Contacts{};

  auto scope = OMBRIX_TRY(atomic_scope::transaction_with_behavior(connection, atomic_scope::Behavior::Immediate));
  for (const Row& other : std::span(rows).subspan(1)) OMBRIX_TRY(fold_into(connection, table, survivor, other.id));
  OMBRIX_TRY(update_survivor(connection, table, survivor, name, aliases, summary, span, contacts, now));
  OMBRIX_TRY(entity_pages::recount(connection, table, survivor));
  OMBRIX_TRY(std::move(scope).commit());

  for (const Row& row : rows) {
    search_documents::project_source_after_write(connection, search_documents::SourceRef::state(table, row.id), now);
  }
  return static_cast<int64_t>(rows.size() - 1);
}

}  // namespace ombrix_memory::entity_dedupe
