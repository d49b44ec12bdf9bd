#include "ombrix_memory/wiki_relations.h"

#include <string>

#include "ombrix_base/try.h"

namespace ombrix_memory::wiki_relations {

std::expected<void, sqlite::SqliteError> move_endpoint(sqlite::Connection& connection, state::StateTable table,
                                                       int64_t from_id, int64_t to_id,
                                                       std::optional<int64_t> event_id) {
  std::string_view prefix;
  switch (table) {
    case state::StateTable::People: prefix = "person-"; break;
    case state::StateTable::Projects: prefix = "project-"; break;
    case state::StateTable::Commitments:
    case state::StateTable::OpenLoops: return {};
  }
  const std::string from_key = std::string(prefix) + std::to_string(from_id);
  const std::string to_key = std::string(prefix) + std::to_string(to_id);
  OMBRIX_TRY(connection.execute_cached(
      "INSERT INTO wiki_relation_evidence (from_key, to_key, kind, event_id, quote) "
      "SELECT CASE WHEN from_key = ?1 THEN ?2 ELSE from_key END, CASE WHEN to_key = ?1 THEN ?2 ELSE to_key END, "
      "kind, event_id, quote FROM wiki_relation_evidence "
      "WHERE (from_key = ?1 OR to_key = ?1) AND from_key <> ?2 AND to_key <> ?2 AND (?3 IS NULL OR event_id = ?3) "
      "ON CONFLICT (from_key, to_key, kind, event_id) DO UPDATE SET quote = excluded.quote "
      "WHERE EXISTS (SELECT 1 FROM state_provenance p WHERE p.state_table = ?4 AND p.state_id = ?5 "
      "AND p.event_id = excluded.event_id AND instr(p.quote, excluded.quote) > 0 "
      "AND instr(p.quote, wiki_relation_evidence.quote) = 0)",
      from_key, to_key, event_id, table.name(), to_id));
  OMBRIX_TRY(connection.execute_cached(
      "DELETE FROM wiki_relation_evidence WHERE (from_key = ?1 OR to_key = ?1) AND (?2 IS NULL OR event_id = ?2)",
      from_key, event_id));
  return {};
}

}  // namespace ombrix_memory::wiki_relations
