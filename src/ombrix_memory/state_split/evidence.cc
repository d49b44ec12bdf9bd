#include "ombrix_memory/state_split/evidence.h"

#include <array>
#include <string_view>

#include "ombrix_base/try.h"
#include "ombrix_memory/sqlite/row_columns.h"
#include "ombrix_memory/state_split/split.h"

namespace ombrix_memory::state_split {

std::expected<std::optional<Evidence>, sqlite::SqliteError> evidence(sqlite::Connection& connection,
                                                                    state::StateTable table, int64_t id) {
  if (table != state::StateTable::People && table != state::StateTable::Projects) return std::nullopt;
  Evidence view;
  view.table = table;
  view.id = id;
  if (table == state::StateTable::People) {
    using Person = std::array<std::optional<std::string>, 4>;
    const std::optional<Person> person = OMBRIX_TRY(connection.query_optional_row_cached(
        "SELECT display_name, aliases, emails, handles FROM people WHERE id = ?1",
        [](const sqlite::Statement& row) {
          sqlite::RowColumns columns(row);
          return columns.checked(Person{columns.text(0), columns.optional_text(1), columns.optional_text(2),
                                        columns.optional_text(3)});
        },
        id));
    if (!person) return std::nullopt;
    view.title = *(*person)[0];
    static constexpr std::array<std::string_view, 3> kKinds = {"alias", "email", "handle"};
    for (size_t kind = 0; kind < kKinds.size(); ++kind) {
      for (std::string& value : json_list((*person)[kind + 1])) {
        view.aliases.push_back({std::string(kKinds[kind]), std::move(value)});
      }
    }
  } else {
    std::optional<std::string> name = OMBRIX_TRY(connection.query_optional_row_cached(
        "SELECT name FROM projects WHERE id = ?1", [](const sqlite::Statement& row) { return row.column_text(0); },
        id));
    if (!name) return std::nullopt;
    view.title = std::move(*name);
  }
  view.event_count = OMBRIX_TRY(connection.query_row_cached(
      "SELECT count(DISTINCT event_id) FROM state_provenance WHERE state_table = ?1 AND state_id = ?2",
      [](const sqlite::Statement& row) { return row.column_int64(0); }, table.name(), id));
  view.events = OMBRIX_TRY(connection.query_rows_cached(
      "SELECT DISTINCT e.id, e.ts, e.source, e.kind FROM event_log e "
      "JOIN state_provenance p ON p.event_id = e.id WHERE p.state_table = ?1 AND p.state_id = ?2 "
      "ORDER BY e.ts DESC, e.id DESC LIMIT 500",
      [](const sqlite::Statement& row) {
        sqlite::RowColumns columns(row);
        return columns.checked(
            EvidenceEvent{columns.integer(0), columns.integer(1), columns.text(2), columns.text(3)});
      },
      table.name(), id));
  return view;
}

}  // namespace ombrix_memory::state_split
