#include "ombrix_memory/search/entity_boosts.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "ombrix_base/try.h"
#include "ombrix_memory/search/terms/match_text.h"

namespace ombrix_memory::search {
namespace {

constexpr int64_t kTitlesRead = 2'000;

// The titles of the newest kTitlesRead clean person and project documents,
// newest first. The ids come from the index on (is_dirty, document_kind,
// period_start_ms, period_end_ms), one branch per kind over the documents
// without a period (which people and projects are) and one for any with a
// period, so only the titles handed out are read from the table: ordering
// the documents themselves by id reads the row of every person and project
// first, which took most of a second with 36,000 of them. The limits are
// expressions: SQLite re-prepares a statement whenever a bare LIMIT
// parameter is bound.
constexpr std::string_view kNewestEntityTitles =
    "SELECT title FROM search_documents WHERE id IN ("
    "SELECT id FROM ("
    "SELECT id FROM (SELECT id FROM search_documents WHERE is_dirty = 0 AND document_kind = 'person' "
    "AND period_start_ms IS NULL AND period_end_ms IS NULL ORDER BY id DESC LIMIT CAST(?1 AS INTEGER)) "
    "UNION ALL "
    "SELECT id FROM (SELECT id FROM search_documents WHERE is_dirty = 0 AND document_kind = 'project' "
    "AND period_start_ms IS NULL AND period_end_ms IS NULL ORDER BY id DESC LIMIT CAST(?1 AS INTEGER)) "
    "UNION ALL "
    "SELECT id FROM (SELECT id FROM search_documents WHERE is_dirty = 0 AND document_kind IN ('person', 'project') "
    "AND period_start_ms IS NOT NULL ORDER BY id DESC LIMIT CAST(?1 AS INTEGER))) "
    "ORDER BY id DESC LIMIT CAST(?1 AS INTEGER)) "
    "ORDER BY id DESC";

}  // namespace

std::expected<std::vector<double>, sqlite::SqliteError> entity_boosts_in(sqlite::Connection& db,
                                                                         std::span<const terms::Concept> concepts) {
  std::vector<double> boosts(concepts.size(), 1.0);
  const auto unboosted = [&] { return std::ranges::count(boosts, 1.0); };
  if (concepts.empty()) return boosts;
  auto titles = OMBRIX_TRY(db.prepare_cached(kNewestEntityTitles));
  OMBRIX_TRY(titles.bind_all(kTitlesRead));
  while (unboosted() > 0 && OMBRIX_TRY(titles.step())) {
    terms::MatchText text(OMBRIX_TRY(titles.column_text(0)), "");
    for (size_t i = 0; i < concepts.size(); ++i) {
      if (boosts[i] == 1.0 && text.frequency(concepts[i]) > 0) boosts[i] = kEntityBoost;
    }
  }
  return boosts;
}

void apply_entity_boosts(terms::Scorer& scorer, std::span<const double> boosts) {
  const std::span<double> idf = scorer.idf();
  for (size_t i = 0; i < std::min(idf.size(), boosts.size()); ++i) {
    idf[i] *= std::isnan(boosts[i]) ? 0.0 : std::max(boosts[i], 0.0);
  }
}

}  // namespace ombrix_memory::search
