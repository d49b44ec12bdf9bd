#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "ombrix_memory/search/excerpt/passage.h"
#include "ombrix_memory/search/federated/evidence_id.h"
#include "ombrix_memory/search/federated/field_match.h"
#include "ombrix_memory/search/federated/source.h"

// One item a federated search found, as the lanes, hydration and the rank
// recorders build it up before finishing turns candidates into hits.
namespace ombrix_memory::search::federated {

// The lanes that can score a candidate.
enum class SearchLane : uint8_t {
  UserNotes = 0,
  EventText = 1,
  DocumentText = 2,
  DocumentVector = 3,
  MeetingText = 4,
  EventVector = 5,
  ColdVector = 6,
  ImportText = 7,
};

inline constexpr size_t kLaneCount = 8;
// Every lane but the user notes records a rank; their slots come first.
inline constexpr size_t kRankedLanes = 7;

// The lane's place in a candidate's score (and rank) table: event text,
// document text, document vector, meeting, event vector, cold, import, notes.
size_t score_slot(SearchLane lane);

// 0 for a score that is not finite or is negative.
double safe_score(double score);

struct Candidate {
  std::optional<int64_t> start_ms = std::nullopt;
  std::optional<int64_t> end_ms = std::nullopt;
  // 1-based rank per ranked lane, by score slot.
  std::array<std::optional<size_t>, kRankedLanes> ranks = {};
  CandidateKey key = {};
  std::string title = {};
  std::string excerpt = {};  // the excerpt window of the item's text
  FieldMatch field_match = {};
  std::optional<excerpt::Passage> passage = std::nullopt;
  FederatedSourceId source_id;
  CandidateKind kind = {};
  EvidenceSet evidence = {};
  double prior_score = 1.0;  // the source's own confidence
  std::array<double, kLaneCount> scores = {};
  double best_lexical_quality = 0;
  double anchor_coverage = 1.0;
  size_t anchor_count = 0;
  double source_weight = 1.0;
  double fused_score = 0;
  bool evidence_verified = true;
  bool lexical_hit = false;
  bool vector_hit = false;
  bool cold_hit = false;

  // The share of query concepts field matching found.
  double match_quality() const { return field_match.coverage; }
  double exact_coverage() const { return field_match.exact_coverage; }

  // Stores one lane's score (overwriting that lane's earlier one) and fuses
  // again: the best lane's score plus at most a tenth of it for the others.
  void record_score(SearchLane lane, double score);
};

// The best slot score plus a tenth of the rest, capped at a tenth of the
// best; 0 when nothing scored. Every score counts as safe_score of it.
double fuse(std::span<const double> scores);

// All candidates of one search, in key order.
using CandidateMap = std::map<CandidateKey, Candidate>;

}  // namespace ombrix_memory::search::federated
