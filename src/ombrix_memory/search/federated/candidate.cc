#include "ombrix_memory/search/federated/candidate.h"

#include <algorithm>
#include <cmath>

namespace ombrix_memory::search::federated {

size_t score_slot(SearchLane lane) {
  switch (lane) {
    case SearchLane::EventText: return 0;
    case SearchLane::DocumentText: return 1;
    case SearchLane::DocumentVector: return 2;
    case SearchLane::MeetingText: return 3;
    case SearchLane::EventVector: return 4;
    case SearchLane::ColdVector: return 5;
    case SearchLane::ImportText: return 6;
    case SearchLane::UserNotes: return 7;
  }
  return 7;
}

double safe_score(double score) { return std::isfinite(score) && score > 0 ? score : 0.0; }

double fuse(std::span<const double> scores) {
  double best = 0;
  double sum = 0;
  for (const double raw : scores) {
    const double score = safe_score(raw);
    best = std::max(best, score);
    sum += score;
  }
  if (best == 0) return 0;
  const double fused = best + std::min(0.1 * (sum - best), 0.1 * best);
  return std::isfinite(fused) ? fused : 0.0;
}

void Candidate::record_score(SearchLane lane, double score) {
  scores[score_slot(lane)] = safe_score(score);
  fused_score = fuse(scores);
}

}  // namespace ombrix_memory::search::federated
