#include "ombrix_memory/search/documents/fts_candidates.h"

#include <algorithm>
#include <compare>
#include <string>

#include "ombrix_base/try.h"
#include "ombrix_memory/search/documents/clauses.h"

namespace ombrix_memory::search::documents {
namespace {

using search_documents::SearchDocumentError;
using search_documents::SearchDocumentKind;

// The first parameter that carries a kind name; 1 to 5 are the expression,
// the limit, the window's bounds and the filter's code.
constexpr int kFirstKindParameter = 6;

// "(?5 = 0 OR (?5 = 1 AND d.document_kind IN (?6, ?7, ?8)) OR ...)": the
// filter's code is bound, and so is every kind name, in the order of the
// groups, so one text serves every filter.
const std::string& kind_condition() {
  static const std::string condition = [] {
    std::string sql = "(?5 = 0";
    int parameter = kFirstKindParameter;
    for (const DocumentKindFilter group : kKindGroups) {
      sql += " OR (?5 = " + std::to_string(static_cast<int>(group)) + " AND d.document_kind IN (";
      for (size_t i = 0; i < group_kinds(group).size(); ++i) sql += (i > 0 ? ", ?" : "?") + std::to_string(parameter++);
      sql += "))";
    }
    return sql + ")";
  }();
  return condition;
}

std::expected<void, sqlite::SqliteError> bind_kind_names(sqlite::Statement& statement) {
  int parameter = kFirstKindParameter;
  for (const DocumentKindFilter group : kKindGroups) {
    for (const SearchDocumentKind kind : group_kinds(group)) OMBRIX_TRY(statement.bind(parameter++, kind.text()));
  }
  return {};
}

}  // namespace

std::expected<std::vector<DocumentCandidate>, SearchDocumentError> search_documents_fts_admitted(
    sqlite::Connection& db, std::string_view expression, const DocumentWindow& window, DocumentKindFilter filter,
    const std::optional<std::set<int64_t>>& admitted) {
  // Without an admitted set the index hands its matches over best first
  // (FTS5 orders by its rank itself, as fast as its own ranking) and the
  // reading stops once enough have passed the conditions; ordering the joined
  // rows instead reads the document of every match first, most of the time
  // for a common word. With a set, SQLite picks the order, which may start
  // from the admitted ids.
  const bool index_order = !admitted;
  const std::string sql =
      "SELECT d.id, d.document_kind, bm25(search_documents_fts) AS match_rank FROM search_documents_fts" +
      std::string(index_order ? " CROSS JOIN" : " JOIN") +
      " search_documents d ON d.id = search_documents_fts.rowid "
      "WHERE search_documents_fts MATCH ?1 AND d.is_dirty = 0" +
      admission_clause(admitted) +
      " AND (?3 IS NULL OR d.period_end_ms IS NULL OR d.period_end_ms > ?3)"
      " AND (?4 IS NULL OR d.period_start_ms IS NULL OR d.period_start_ms < ?4)"
      " AND " + kind_condition() + " AND " + std::string(kNotJournaled) +
      (index_order ? " ORDER BY search_documents_fts.rank" : " ORDER BY match_rank ASC, d.id ASC LIMIT ?2");
  auto statement = OMBRIX_TRY(db.prepare(sql));
  OMBRIX_TRY(statement.bind(1, expression));
  OMBRIX_TRY(statement.bind(2, kFtsCandidates));
  OMBRIX_TRY(statement.bind(3, window.from_ms));
  OMBRIX_TRY(statement.bind(4, window.to_ms));
  OMBRIX_TRY(statement.bind(5, static_cast<int64_t>(filter)));
  OMBRIX_TRY(bind_kind_names(statement));

  std::vector<DocumentCandidate> candidates;
  while (OMBRIX_TRY(statement.step())) {
    const double rank = OMBRIX_TRY(statement.column_double(2));
    // In index order, the matches that tie the last one kept still count:
    // ties go to the lower id, whatever order the index gave them in.
    if (candidates.size() >= static_cast<size_t>(kFtsCandidates) && rank != candidates.back().score) break;
    const std::string kind_text = OMBRIX_TRY(statement.column_text(1));
    const SearchDocumentKind kind = OMBRIX_TRY(SearchDocumentKind::parse(kind_text));
    candidates.push_back({.id = OMBRIX_TRY(statement.column_int64(0)), .score = rank, .kind = kind});
  }
  std::ranges::sort(candidates, [](const DocumentCandidate& a, const DocumentCandidate& b) {
    if (const auto order = std::strong_order(a.score, b.score); order != 0) return order < 0;
    return a.id < b.id;
  });
  if (candidates.size() > static_cast<size_t>(kFtsCandidates)) candidates.resize(static_cast<size_t>(kFtsCandidates));
  return candidates;
}

}  // namespace ombrix_memory::search::documents
