#include "ombrix_memory/memory_import/recall.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "ombrix_base/try.h"
#include "ombrix_memory/ascii.h"
#include "ombrix_memory/search/federated/admitted_ids.h"

namespace ombrix_memory::memory_import::recall {
namespace {

// One piece per word: whether the item's text holds it. Words are bound from ?3 on.
std::string matched_expression(size_t words) {
  std::string expression;
  for (size_t n = 0; n < words; ++n) {
    if (n > 0) expression += " + ";
    expression += "(instr(hay, ?" + std::to_string(n + 3) + ") > 0)";
  }
  return expression;
}

std::expected<ImportedMatch, sqlite::SqliteError> read_match(const sqlite::Statement& row) {
  ImportedMatch match;
  match.id = OMBRIX_TRY(row.column_int64(0));
  match.import_id = OMBRIX_TRY(row.column_int64(1));
  match.platform = package::parse_platform(OMBRIX_TRY(row.column_text(2))).value_or(package::Platform::Other);
  const std::optional<package::Section> section = package::parse_section(OMBRIX_TRY(row.column_text(3)));
  if (!section) return std::unexpected(sqlite::SqliteError::of(sqlite::SqliteErrorKind::FromSql, "section"));
  match.section = *section;
  match.kind = OMBRIX_TRY(row.column_optional_text(4));
  match.name = OMBRIX_TRY(row.column_text(5));
  match.target = OMBRIX_TRY(row.column_optional_text(6));
  match.summary = OMBRIX_TRY(row.column_optional_text(7));
  match.status = OMBRIX_TRY(row.column_text(8));
  match.confidence = OMBRIX_TRY(row.column_double(9));
  match.matched = static_cast<size_t>(OMBRIX_TRY(row.column_int64(10)));
  return match;
}

bool present(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace

std::string ImportedMatch::body() const {
  std::string text(package::written_name(section));
  std::ranges::replace(text, '_', ' ');
  if (present(kind)) text += " (" + *kind + ")";
  text += ": " + name;
  if (present(target)) text += " → " + *target;
  if (present(summary) && *summary != name) text += " — " + *summary;
  return text + " [" + status + "]";
}

std::expected<std::vector<ImportedMatch>, sqlite::SqliteError> search_imported_admitted(
    sqlite::Connection& connection, std::span<const std::string> words, size_t limit,
    const std::optional<std::set<int64_t>>& admitted, double min_confidence) {
  if (admitted && admitted->empty()) return std::vector<ImportedMatch>();
  std::vector<std::string> folded;
  for (const std::string& word : words) {
    if (!word.empty()) folded.push_back(ascii_lower(word));
  }
  if (folded.empty()) return std::vector<ImportedMatch>();
  const std::string filter =
      admitted ? " AND i.id IN (" + search::federated::admitted_ids_sql(*admitted) + ")" : std::string();

  auto statement = OMBRIX_TRY(connection.prepare(
      "WITH c AS (SELECT i.id, i.import_id, m.origin, i.section, i.kind, i.name, i.target, i.summary, i.status, "
      "i.confidence, lower(i.name || ' ' || COALESCE(i.summary, '') || ' ' || COALESCE(i.target, '') || ' ' || "
      "COALESCE(i.aliases, '') || ' ' || COALESCE(i.kind, '')) AS hay "
      "FROM memory_import_items i JOIN memory_imports m ON m.id = i.import_id "
      "WHERE i.confidence >= ?1 AND i.status <> 'superseded'" +
      filter +
      ") SELECT id, import_id, origin, section, kind, name, target, summary, status, confidence, " +
      matched_expression(folded.size()) +
      " AS matched FROM c WHERE matched > 0 ORDER BY matched DESC, id DESC LIMIT ?2"));
  OMBRIX_TRY(statement.bind(1, min_confidence));
  OMBRIX_TRY(statement.bind(2, static_cast<int64_t>(std::min<size_t>(limit, INT64_MAX))));
  for (size_t n = 0; n < folded.size(); ++n) OMBRIX_TRY(statement.bind(static_cast<int>(n + 3), folded[n]));
  return sqlite::collect_rows(statement, read_match);
}

}  // namespace ombrix_memory::memory_import::recall
