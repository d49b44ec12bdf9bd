#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "ombrix_memory/search/checkpoint.h"
#include "ombrix_memory/search/terms/bm25.h"
#include "ombrix_memory/search/terms/match_text.h"
#include "ombrix_memory/sqlite/error.h"

// The last step of both lexical searches: the candidates they read back,
// ranked by BM25.
namespace ombrix_memory::search {

// A candidate read back, in the form the scorer matches.
struct MatchCandidate {
  int64_t id = 0;
  terms::MatchText text;
};

// Which of two equally scored candidates comes first.
enum class Ties : uint8_t { HigherIdFirst, LowerIdFirst };

// A candidate that matched: its place among the candidates ranked and its
// BM25 score, above 0.
struct Ranked {
  size_t index = 0;
  double score = 0;

  bool operator==(const Ranked&) const = default;
};

// The mean BM25 length (normalised title and body characters) of the
// candidates; 1.0 when there are none.
double average_length(std::span<const MatchCandidate> candidates);

// Scores every candidate, calling `checkpoint` before each, and keeps the
// best `limit` of those scoring above 0, best first: by score under the IEEE
// total order, then by id as `ties` says.
std::expected<std::vector<Ranked>, sqlite::SqliteError> rank(const terms::Scorer& scorer,
                                                             std::span<MatchCandidate> candidates, Ties ties,
                                                             size_t limit, const Checkpoint& checkpoint);

}  // namespace ombrix_memory::search
