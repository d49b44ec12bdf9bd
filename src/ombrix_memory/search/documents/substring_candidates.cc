#include "ombrix_memory/search/documents/substring_candidates.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "ombrix_base/try.h"
#include "ombrix_memory/search/documents/clauses.h"
#include "ombrix_memory/search/federated/admitted_ids.h"
#include "ombrix_memory/search/terms/script.h"
#include "ombrix_memory/sqlite/collect_rows.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::search::documents {
namespace {

// What the scan looks in, folded as the needles are for ASCII.
constexpr std::string_view kText = "lower(d.title || ' ' || d.body)";

// The joined condition of the scan and what its parameters are bound to, in order.
struct Scan {
  std::string condition;
  std::vector<std::string> needles;

  std::string parameter(std::string needle) {
    needles.push_back(std::move(needle));
    return "?" + std::to_string(needles.size());
  }
};

// The two characters of a gram made of two Han characters; none otherwise.
std::optional<std::pair<std::string_view, std::string_view>> han_pair(std::string_view gram) {
  if (gram.empty()) return std::nullopt;
  const auto first = ombrix_redact::unicode::decode_at(gram, 0);
  if (first.length >= gram.size()) return std::nullopt;
  const auto second = ombrix_redact::unicode::decode_at(gram, first.length);
  if (first.length + second.length != gram.size() || terms::script(first.code_point) != terms::Script::Han ||
      terms::script(second.code_point) != terms::Script::Han) {
    return std::nullopt;
  }
  return std::pair(gram.substr(0, first.length), gram.substr(first.length));
}

// The condition that a document may hold `gram`. A pair of Han characters is
// also a gram of a text that writes one or two kana between them (取り消し
// holds 取消), as the scorer's gram set reads it; the scorer drops what else
// the wildcard lets through. The wildcard patterns hold Han characters and
// the wildcards only, so nothing in them acts as a pattern by accident.
std::string gram_condition(Scan& scan, const std::string& gram) {
  const auto pair = han_pair(gram);
  if (!pair) return "instr(" + std::string(kText) + ", " + scan.parameter(gram) + ") > 0";
  const auto [first, second] = *pair;
  const std::string text(kText);
  return "(instr(" + text + ", " + scan.parameter(std::string(first)) + ") > 0 AND (instr(" + text + ", " +
         scan.parameter(gram) + ") > 0 OR " + text + " GLOB " +
         scan.parameter("*" + std::string(first) + "?" + std::string(second) + "*") + " OR " + text + " GLOB " +
         scan.parameter("*" + std::string(first) + "??" + std::string(second) + "*") + "))";
}

bool by_grams_alone(const terms::Concept& wanted) { return !wanted.word && !wanted.grams.empty(); }

bool han_word_with_grams(const terms::Concept& wanted) {
  return wanted.word && !wanted.short_word && !wanted.grams.empty() &&
         std::ranges::all_of(wanted.grams, [](const std::string& gram) { return han_pair(gram).has_value(); });
}

Scan scan_of(std::span<const terms::Concept> concepts) {
  Scan scan;
  for (const terms::Concept& wanted : concepts) {
    std::string condition;
    if (by_grams_alone(wanted)) {
      condition = gram_condition(scan, wanted.grams.front());
    } else if (han_word_with_grams(wanted)) {
      for (const std::string& gram : wanted.grams) {
        condition += (condition.empty() ? "(" : " AND ") + gram_condition(scan, gram);
      }
      condition += ")";
    } else {
      continue;
    }
    scan.condition += (scan.condition.empty() ? "" : " OR ") + condition;
  }
  return scan;
}

// The kind test of the scan under an admitted set, from the program's own kind names.
std::string kind_test(DocumentKindFilter filter) {
  if (filter == DocumentKindFilter::Any) return "1";
  std::string names;
  for (const search_documents::SearchDocumentKind kind : group_kinds(filter)) {
    names += (names.empty() ? "'" : ", '") + std::string(kind.text()) + "'";
  }
  return names.empty() ? "0" : "d.document_kind IN (" + names + ")";
}

// The window test of the scan under an admitted set: the bounds are integers,
// written as decimal numbers.
std::string window_test(const DocumentWindow& window) {
  const std::string after = window.from_ms ? "d.period_end_ms>" + std::to_string(*window.from_ms) : "1";
  const std::string before = window.to_ms ? "d.period_start_ms<" + std::to_string(*window.to_ms) : "1";
  return "(d.period_start_ms IS NULL OR d.period_end_ms IS NULL OR (" + after + " AND " + before + "))";
}

}  // namespace

bool needs_substring_scan(std::span<const terms::Concept> concepts) {
  return std::ranges::any_of(concepts, [](const terms::Concept& c) { return by_grams_alone(c) || han_word_with_grams(c); });
}

std::expected<std::vector<int64_t>, sqlite::SqliteError> substring_candidate_ids(
    sqlite::Connection& db, std::span<const terms::Concept> concepts, const DocumentWindow& window,
    DocumentKindFilter filter, const std::optional<std::set<int64_t>>& admitted) {
  const Scan scan = scan_of(concepts);
  if (scan.condition.empty()) return std::vector<int64_t>{};
  // Under an admitted set the text of a document is read only when the
  // document could be returned at all.
  const std::string condition =
      admitted ? "CASE WHEN d.id IN (" + federated::admitted_ids_sql(*admitted) + ") AND " + kind_test(filter) +
                     " AND " + window_test(window) + " THEN (" + scan.condition + ") ELSE 0 END"
               : "(" + scan.condition + ")";
  // "+d.is_dirty" keeps SQLite off the index that starts with it: the
  // newest matches come first when the rows are walked by id, and the walk
  // stops at the limit, where the index would hand over every clean
  // document to be tested and sorted.
  auto statement = OMBRIX_TRY(db.prepare("SELECT d.id FROM search_documents d WHERE +d.is_dirty = 0 AND " + condition +
                                         admission_clause(admitted) + " AND " + std::string(kNotJournaled) +
                                         " ORDER BY d.id DESC LIMIT " + std::to_string(kSubstringCandidates)));
  for (size_t i = 0; i < scan.needles.size(); ++i) OMBRIX_TRY(statement.bind(static_cast<int>(i + 1), scan.needles[i]));
  return sqlite::collect_rows(statement, [](const sqlite::Statement& row) { return row.column_int64(0); });
}

}  // namespace ombrix_memory::search::documents
