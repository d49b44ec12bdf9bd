#include "ombrix_memory/search/federated/rank.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ombrix_memory::search::federated {
namespace {

constexpr double kRrfConstant = 60;

// How a lane weighs its hits.
enum class Weighting : uint8_t {
  Lexical,    // by the candidate's match quality scaled by the hit's share of the lane's best strength
  Proximity,  // by how close the vector lies
  Flat,       // every hit alike
  Claimed,    // by match quality, then halved: imported claims count for less
};

struct LaneRule {
  SearchLane lane;
  CandidateTag tag;
  Weighting weighting;
};

// One hit that takes a rank: its item and its strength (lexical lanes) or distance (vector lanes).
struct RankedItem {
  int64_t id;
  double value;
};

double clamp_unit(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0; }

double lexical_quality(const Candidate& candidate, double strength, double max_strength) {
  double quality = clamp_unit(candidate.match_quality());
  if (max_strength > 0) quality *= std::min(strength / max_strength, 1.0);
  return clamp_unit(quality);
}

double proximity(double distance) { return clamp_unit(1.0 - std::max(distance, 0.0)); }

// A raw score as a strength, 0 or more: text lanes whose better scores are lower pass it negated.
double strength_of(double score) { return std::isfinite(score) ? std::max(score, 0.0) : 0.0; }

void record(const LaneRule& rule, std::span<const RankedItem> items, CandidateMap& candidates) {
  double max_strength = 0;
  if (rule.weighting == Weighting::Lexical) {
    for (const RankedItem& item : items) max_strength = std::max(max_strength, item.value);
  }
  size_t rank = 0;
  for (const RankedItem& item : items) {
    ++rank;
    const auto found = candidates.find({rule.tag, item.id});
    if (found == candidates.end()) continue;
    Candidate& candidate = found->second;
    const size_t slot = score_slot(rule.lane);
    candidate.ranks[slot] = rank;
    switch (rule.weighting) {
      case Weighting::Lexical: {
        const double quality = lexical_quality(candidate, item.value, max_strength);
        candidate.best_lexical_quality = std::max(candidate.best_lexical_quality, quality);
        candidate.lexical_hit = true;
        candidate.record_score(rule.lane, rrf(quality_weight(quality), rank));
        break;
      }
      case Weighting::Proximity:
        candidate.vector_hit = true;
        candidate.record_score(rule.lane, rrf(quality_weight(proximity(item.value)), rank));
        break;
      case Weighting::Flat:
        candidate.cold_hit = true;
        candidate.record_score(rule.lane, rrf(1.0, rank));
        break;
      case Weighting::Claimed: {
        const double quality = candidate.match_quality();
        candidate.best_lexical_quality = std::max(candidate.best_lexical_quality, clamp_unit(quality));
        candidate.lexical_hit = true;
        candidate.record_score(rule.lane, rrf(quality_weight(quality), rank) / 2);
        break;
      }
    }
  }
}

std::vector<RankedItem> kept_items(std::span<const DocumentLaneHit> hits, const std::set<int64_t>& kept,
                                   bool negate) {
  std::vector<RankedItem> items;
  for (const DocumentLaneHit& hit : hits) {
    if (!kept.contains(hit.document_id)) continue;
    items.push_back({hit.document_id, negate ? strength_of(-hit.value) : hit.value});
  }
  return items;
}

}  // namespace

double rrf(double weight, size_t rank) { return weight / (kRrfConstant + static_cast<double>(rank)); }

double quality_weight(double quality) { return std::isfinite(quality) ? 0.2 + 0.8 * clamp_unit(quality) : 0.2; }

void record_event_text_ranks(std::span<const events::EventHit> hits, CandidateMap& candidates) {
  std::vector<RankedItem> items;
  for (const events::EventHit& hit : hits) items.push_back({hit.event_id, strength_of(-hit.score)});
  record({SearchLane::EventText, CandidateTag::Event, Weighting::Lexical}, items, candidates);
}

void record_event_vector_ranks(std::span<const vector::VectorHit> hits, CandidateMap& candidates) {
  std::vector<RankedItem> items;
  for (const vector::VectorHit& hit : hits) items.push_back({hit.rowid, hit.distance});
  record({SearchLane::EventVector, CandidateTag::Event, Weighting::Proximity}, items, candidates);
}

void record_cold_ranks(std::span<const int64_t> event_ids, CandidateMap& candidates) {
  std::vector<RankedItem> items;
  for (const int64_t id : event_ids) items.push_back({id, 0});
  record({SearchLane::ColdVector, CandidateTag::Event, Weighting::Flat}, items, candidates);
}

void record_document_text_ranks(std::span<const DocumentLaneHit> hits, const std::set<int64_t>& kept,
                                CandidateMap& candidates) {
  record({SearchLane::DocumentText, CandidateTag::Document, Weighting::Lexical}, kept_items(hits, kept, true),
         candidates);
}

void record_document_vector_ranks(std::span<const DocumentLaneHit> hits, const std::set<int64_t>& kept,
                                  CandidateMap& candidates) {
  record({SearchLane::DocumentVector, CandidateTag::Document, Weighting::Proximity}, kept_items(hits, kept, false),
         candidates);
}

void record_meeting_ranks(std::span<const retrieval::MeetingSearchHit> hits, const std::set<int64_t>& kept,
                          CandidateMap& candidates) {
  std::vector<RankedItem> items;
  for (const retrieval::MeetingSearchHit& hit : hits) {
    if (kept.contains(hit.session_id)) items.push_back({hit.session_id, strength_of(hit.score)});
  }
  record({SearchLane::MeetingText, CandidateTag::Meeting, Weighting::Lexical}, items, candidates);
}

void record_import_ranks(std::span<const memory_import::recall::ImportedMatch> matches, CandidateMap& candidates) {
  std::vector<RankedItem> items;
  for (const memory_import::recall::ImportedMatch& match : matches) items.push_back({match.id, 0});
  record({SearchLane::ImportText, CandidateTag::MemoryImport, Weighting::Claimed}, items, candidates);
}

}  // namespace ombrix_memory::search::federated
