#include "ombrix_memory/search/events/search.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <compare>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ombrix_base/try.h"
#include "ombrix_memory/search/entity_boosts.h"
#include "ombrix_memory/search/events/candidates.h"
#include "ombrix_memory/search/events/hydrate.h"
#include "ombrix_memory/search/events/postings.h"
#include "ombrix_memory/search/query/fts.h"
#include "ombrix_memory/search/ranking.h"
#include "ombrix_memory/search/terms/bm25.h"
#include "ombrix_memory/search/terms/concepts.h"
#include "ombrix_memory/search/terms/match_text.h"

namespace ombrix_memory::search::events {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSqliteInterrupt = 9;

uint64_t micros_since(Clock::time_point start) {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
}

std::string all_grams(const std::vector<std::string>& grams) {
  std::string expression;
  for (const std::string& gram : grams) {
    if (!expression.empty()) expression += " AND ";
    query::append_phrase(expression, gram);
  }
  return expression;
}

struct IdRange {
  int64_t low = std::numeric_limits<int64_t>::min();
  int64_t high = std::numeric_limits<int64_t>::max();
};

// The ids bracketing the window's events; none when the window holds no event.
std::expected<std::optional<IdRange>, sqlite::SqliteError> id_range(sqlite::Connection& db,
                                                                    const std::optional<Window>& window) {
  if (!window) return IdRange{};
  return db.query_row_cached(
      "SELECT min(id), max(id) FROM event_log WHERE ts >= ?1 AND ts < ?2",
      [](const sqlite::Statement& row) -> std::expected<std::optional<IdRange>, sqlite::SqliteError> {
        const auto low = OMBRIX_TRY(row.column_optional_int64(0));
        const auto high = OMBRIX_TRY(row.column_optional_int64(1));
        if (!low || !high) return std::nullopt;
        return IdRange{*low, *high};
      },
      window->from_ms, window->to_ms);
}

std::expected<int64_t, sqlite::SqliteError> single_integer(sqlite::Connection& db, std::string_view sql) {
  return db.query_row_cached(sql, [](const sqlite::Statement& row) -> std::expected<int64_t, sqlite::SqliteError> {
    return OMBRIX_TRY(row.column_optional_int64(0)).value_or(0);
  });
}

// Both lanes of one concept merged: the trigram phrase of its word and the
// conjunction of its grams.
std::expected<Postings, sqlite::SqliteError> concept_postings(sqlite::Connection& db, const terms::Concept& wanted,
                                                              bool gram_lane, const IdRange& range,
                                                              const std::optional<Window>& window,
                                                              const std::optional<std::set<int64_t>>& admitted) {
  Postings merged;
  const auto add = [&](Index index, const std::string& expression) -> std::expected<void, sqlite::SqliteError> {
    const Postings lane = OMBRIX_TRY(read_postings(db, index, expression, range.low, range.high, window));
    merged.ids.insert(merged.ids.end(), lane.ids.begin(), lane.ids.end());
    merged.raw_count += lane.raw_count;
    merged.complete = merged.complete && lane.complete;
    return {};
  };
  if (wanted.word) OMBRIX_TRY(add(Index::Trigram, query::trigram_expression(*wanted.word)));
  const auto second_lane = static_cast<std::ptrdiff_t>(merged.ids.size());
  if (gram_lane && !wanted.grams.empty()) OMBRIX_TRY(add(Index::Grams, all_grams(wanted.grams)));
  if (merged.ids.size() >= 2) {
    // Each lane reads newest first, so the lanes merge in one pass where a
    // sort would go over every id of a long list again.
    const auto middle = merged.ids.begin() + second_lane;
    if (std::is_sorted(merged.ids.begin(), middle, std::greater<>()) &&
        std::is_sorted(middle, merged.ids.end(), std::greater<>())) {
      std::inplace_merge(merged.ids.begin(), middle, merged.ids.end(), std::greater<>());
    } else {
      std::ranges::sort(merged.ids, std::greater<>());
    }
    const auto [first, last] = std::ranges::unique(merged.ids);
    merged.ids.erase(first, last);
  }
  if (admitted) std::erase_if(merged.ids, [&](int64_t id) { return !admitted->contains(id); });
  return merged;
}

// A capped list stands for at least twice the cap: common enough to weigh little.
double document_frequency(const Postings& postings) {
  if (postings.complete) return static_cast<double>(postings.raw_count);
  return 2.0 * static_cast<double>(std::max<uint64_t>(postings.raw_count, kPostingCap));
}

double candidate_weight(double df, double corpus) {
  const double idf = std::log(1.0 + (corpus - df + 0.5) / (df + 0.5));
  return std::isnan(idf) ? 0.01 : std::max(idf, 0.01);
}

bool inside(const std::optional<Window>& window, int64_t ts) {
  return !window || (window->from_ms <= ts && ts < window->to_ms);
}

void log_terms(size_t concepts, size_t capped) {
  const std::string line = "[memory] terms=" + std::to_string(concepts) + " capped_terms=" + std::to_string(capped) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

std::expected<EventSearchResult, sqlite::SqliteError> search_events_in(
    sqlite::Connection& db, std::string_view query, const std::optional<Window>& window, size_t limit,
    const std::optional<std::set<int64_t>>& admitted, const Checkpoint& checkpoint) {
  EventSearchResult result;
  const std::vector<terms::Concept> concepts = terms::query_concepts(query);
  if (concepts.empty() || (admitted && admitted->empty())) return result;

  const std::optional<IdRange> range = OMBRIX_TRY(id_range(db, window));
  if (!range) return result;
  // The tables of that name the schema table lists, looked up by name: a
  // query of sqlite_schema itself reads every one of its hundreds of rows.
  const int64_t gram_tables = OMBRIX_TRY(single_integer(
      db,
      "SELECT count(*) FROM pragma_table_list('event_grams_fts') "
      "WHERE schema = 'main' AND name = 'event_grams_fts' AND type <> 'view'"));

  std::vector<Postings> lists;
  lists.reserve(concepts.size());
  for (const terms::Concept& wanted : concepts) {
    OMBRIX_TRY(checkpoint());
    const auto started = Clock::now();
    Postings postings = OMBRIX_TRY(concept_postings(db, wanted, gram_tables > 0, *range, window, admitted));
    result.postings_us += micros_since(started);
    result.posting_rows += postings.raw_count;
    lists.push_back(std::move(postings));
  }
  const bool postings_complete = std::ranges::all_of(lists, &Postings::complete);
  log_terms(lists.size(), static_cast<size_t>(std::ranges::count(lists, false, &Postings::complete)));

  const int64_t largest_id = OMBRIX_TRY(single_integer(db, "SELECT max(id) FROM event_log"));
  const double corpus = static_cast<double>(std::max<int64_t>(largest_id, 1));
  std::vector<double> frequencies;
  std::vector<double> weights;
  for (const Postings& postings : lists) {
    frequencies.push_back(document_frequency(postings));
    weights.push_back(candidate_weight(frequencies.back(), corpus));
  }

  OMBRIX_TRY(checkpoint());
  auto ranking_started = Clock::now();
  const std::vector<int64_t> candidates = candidate_ids(lists, weights);
  uint64_t rank_us = micros_since(ranking_started);

  const auto hydrate_started = Clock::now();
  const Hydrated hydrated = OMBRIX_TRY(hydrate(db, candidates));
  result.hydrate_us = micros_since(hydrate_started);
  result.hydrated_rows = hydrated.rows.size();
  result.hydrated_bytes = hydrated.text_bytes;

  ranking_started = Clock::now();
  std::vector<MatchCandidate> texts;
  texts.reserve(hydrated.rows.size());
  for (const EventRow& row : hydrated.rows) {
    OMBRIX_TRY(checkpoint());
    if (!inside(window, row.ts)) continue;
    texts.push_back(
        {row.id, terms::MatchText(row.window_title ? std::string_view(*row.window_title) : std::string_view(),
                                  row.content)});
  }
  rank_us += micros_since(ranking_started);

  std::vector<double> boosts(concepts.size(), 1.0);
  if (!admitted) {
    const auto boost_started = Clock::now();
    boosts = OMBRIX_TRY(entity_boosts_in(db, concepts));
    result.boost_us = micros_since(boost_started);
  }

  ranking_started = Clock::now();
  terms::Scorer scorer(query, concepts, frequencies, corpus, average_length(texts));
  apply_entity_boosts(scorer, boosts);
  for (const Ranked& hit : OMBRIX_TRY(rank(scorer, texts, Ties::HigherIdFirst, limit, checkpoint))) {
    result.hits.push_back({texts[hit.index].id, -hit.score});
  }
  result.rank_us = rank_us + micros_since(ranking_started);

  OMBRIX_TRY(checkpoint());
  result.complete = postings_complete && hydrated.complete;
  if (admitted && !result.complete) return std::unexpected(sqlite::SqliteError::failure(kSqliteInterrupt, ""));
  return result;
}

}  // namespace ombrix_memory::search::events
