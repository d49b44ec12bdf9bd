#include "ombrix_memory/memory_notes/search.h"

#include <algorithm>
#include <string>

#include "ombrix_base/try.h"
#include "ombrix_memory/ascii.h"
#include "ombrix_memory/search/federated/admitted_ids.h"
#include "ombrix_memory/search/query/fts.h"
#include "ombrix_memory/search/terms/normalize.h"

namespace ombrix_memory::memory_notes {
namespace {

// The trigram index cannot match a term shorter than this.
constexpr size_t kMinTrigramChars = 3;

// Rows that break the note invariants stay out of a restricted caller's answers.
std::string guard(std::string_view prefix) {
  const std::string p(prefix);
  return " AND " + p + "id > 0 AND " + p + "revision > 0 AND " + p + "updated_at BETWEEN 0 AND 8640000000000000" +
         " AND length(CAST(" + p + "text AS BLOB)) <= 32000 AND length(" + p + "text) <= 8000";
}

std::string admission(std::string_view prefix, const std::set<int64_t>& admitted) {
  return " AND " + std::string(prefix) + "id IN (" + search::federated::admitted_ids_sql(admitted) + ")";
}

std::string fragments(std::string_view prefix, bool guarded, const std::optional<std::set<int64_t>>& admitted) {
  return (guarded ? guard(prefix) : std::string()) + (admitted ? admission(prefix, *admitted) : std::string());
}

}  // namespace

std::expected<std::vector<Note>, sqlite::SqliteError> search_in(sqlite::Connection& connection,
                                                                std::string_view query, size_t limit, bool guarded,
                                                                const std::optional<std::set<int64_t>>& admitted) {
  if (admitted && admitted->empty()) return std::vector<Note>();
  const std::vector<std::string> terms = search::query::lexical_terms(query);
  if (terms.empty()) return std::vector<Note>();
  const auto limit_value = static_cast<int64_t>(std::min<size_t>(limit, INT64_MAX));

  const bool trigram_ready = std::ranges::all_of(
      terms, [](const std::string& term) { return search::terms::char_count(term) >= kMinTrigramChars; });
  if (trigram_ready) {
    std::string match;
    for (const std::string& term : terms) {
      if (!match.empty()) match += " OR ";
      search::query::append_phrase(match, term);
    }
    return connection.query_rows(
        "SELECT n.id,n.text,n.revision,n.forgotten,n.created_at,n.updated_at"
            " FROM user_memory_notes_fts f JOIN user_memory_notes n ON n.id=f.rowid "
            "WHERE user_memory_notes_fts MATCH ?1 AND n.forgotten=0" +
            fragments("n.", guarded, admitted) + " ORDER BY rank,n.id LIMIT ?2",
        row, match, limit_value);
  }

  // lower() folds ASCII letters only, so the terms are folded the same way to meet it.
  std::string conditions;
  for (size_t k = 1; k <= terms.size(); ++k) {
    if (k > 1) conditions += " OR ";
    conditions += "instr(lower(text),?" + std::to_string(k) + ") > 0";
  }
  auto statement = OMBRIX_TRY(connection.prepare("SELECT " + std::string(kNoteColumns) +
                                                 " FROM user_memory_notes WHERE forgotten=0" +
                                                 fragments("", guarded, admitted) + " AND (" + conditions +
                                                 ") ORDER BY updated_at DESC,id DESC LIMIT " +
                                                 std::to_string(limit_value)));
  for (size_t k = 0; k < terms.size(); ++k) {
    OMBRIX_TRY(statement.bind(static_cast<int>(k + 1), ascii_lower(terms[k])));
  }
  return sqlite::collect_rows(statement, row);
}

}  // namespace ombrix_memory::memory_notes
