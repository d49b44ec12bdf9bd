#include "ombrix_memory/search/federated/evidence.h"

#include <algorithm>
#include <vector>

#include "ombrix_base/try.h"
#include "ombrix_memory/sqlite/placeholders.h"

namespace ombrix_memory::search::federated {
namespace {

// The most values one statement binds.
constexpr size_t kMaxBound = 900;

// Runs "<select> IN (?,...)" over `values` in chunks of kMaxBound and hands
// every first-column value to `add`.
template <class T, class Read, class Add>
std::expected<void, sqlite::SqliteError> in_chunks(sqlite::Connection& connection, std::string_view select,
                                                   const std::set<T>& values, Read read, Add add) {
  const std::vector<T> ordered(values.begin(), values.end());
  for (size_t start = 0; start < ordered.size(); start += kMaxBound) {
    const std::span<const T> chunk =
        std::span<const T>(ordered).subspan(start, std::min(kMaxBound, ordered.size() - start));
    auto statement =
        OMBRIX_TRY(connection.prepare(std::string(select) + " IN (" + sqlite::placeholders(chunk.size()) + ")"));
    OMBRIX_TRY(sqlite::bind_each(statement, chunk));
    while (OMBRIX_TRY(statement.step())) add(OMBRIX_TRY(read(statement)));
  }
  return {};
}

}  // namespace

std::expected<void, sqlite::SqliteError> collect_numeric_evidence(sqlite::Connection& connection,
                                                                  sqlite::SqlLiteral sql, int64_t id,
                                                                  EvidenceKind kind, EvidenceSet& evidence) {
  auto statement = OMBRIX_TRY(connection.prepare(sql.text()));
  OMBRIX_TRY(statement.bind_all(id));
  while (OMBRIX_TRY(statement.step())) {
    evidence.insert(CanonicalEvidenceId::of(kind, OMBRIX_TRY(statement.column_int64(0))));
  }
  return {};
}

std::expected<void, sqlite::SqliteError> resolve_numeric_evidence(sqlite::Connection& connection,
                                                                  sqlite::SqlLiteral table,
                                                                  const std::set<int64_t>& ids, EvidenceKind kind,
                                                                  EvidenceSet& found) {
  if (ids.empty()) return {};
  const auto read = [](const sqlite::Statement& row) { return row.column_int64(0); };
  if (table.text() == "event_log" && ids.size() > kMaxBound) {
    // One range scan of the primary key beats a chain of 900-id lists.
    auto statement = OMBRIX_TRY(connection.prepare("SELECT id FROM event_log WHERE id BETWEEN ?1 AND ?2"));
    OMBRIX_TRY(statement.bind_all(*ids.begin(), *ids.rbegin()));
    while (OMBRIX_TRY(statement.step())) {
      const int64_t id = OMBRIX_TRY(read(statement));
      if (ids.contains(id)) found.insert(CanonicalEvidenceId::of(kind, id));
    }
    return {};
  }
  return in_chunks(connection, "SELECT id FROM " + std::string(table.text()) + " WHERE id", ids, read,
                   [&](int64_t id) { found.insert(CanonicalEvidenceId::of(kind, id)); });
}

std::expected<void, sqlite::SqliteError> resolve_text_evidence(sqlite::Connection& connection,
                                                               const std::set<std::string>& dates,
                                                               EvidenceSet& found) {
  return in_chunks(
      connection, "SELECT date FROM briefs WHERE date", dates,
      [](const sqlite::Statement& row) { return row.column_text(0); },
      [&](std::string date) { found.insert(CanonicalEvidenceId::brief(std::move(date))); });
}

}  // namespace ombrix_memory::search::federated
