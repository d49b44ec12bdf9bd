#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <span>

#include "ombrix_memory/memory_import/recall.h"
#include "ombrix_memory/search/events/search.h"
#include "ombrix_memory/search/federated/candidate.h"
#include "ombrix_memory/search/retrieval/meetings.h"
#include "ombrix_memory/vector.h"

// Rank recording: each ranked lane adds its reciprocal-rank score to the
// candidates hydration made of its hits. A hit without a candidate scores
// nothing; no recorder creates a candidate.
namespace ombrix_memory::search::federated {

// Reciprocal-rank fusion: weight / (60 + rank), rank counting from 1.
double rrf(double weight, size_t rank);

// 0.2 + 0.8 times `quality` clamped to [0, 1]; 0.2 for a quality that is not
// finite. How much a hit's quality lifts its rank score.
double quality_weight(double quality);

// One hit of a document lane: a search document and its score (BM25 negated,
// lower is better) or its vector distance.
struct DocumentLaneHit {
  int64_t document_id = 0;
  double value = 0;
};

void record_event_text_ranks(std::span<const events::EventHit> hits, CandidateMap& candidates);
// `hits` are those left after dropping distances above 1 or not finite.
void record_event_vector_ranks(std::span<const vector::VectorHit> hits, CandidateMap& candidates);
void record_cold_ranks(std::span<const int64_t> event_ids, CandidateMap& candidates);
// Only documents hydration kept take a rank.
void record_document_text_ranks(std::span<const DocumentLaneHit> hits, const std::set<int64_t>& kept,
                                CandidateMap& candidates);
void record_document_vector_ranks(std::span<const DocumentLaneHit> hits, const std::set<int64_t>& kept,
                                  CandidateMap& candidates);
// Only sessions hydration kept take a rank.
void record_meeting_ranks(std::span<const retrieval::MeetingSearchHit> hits, const std::set<int64_t>& kept,
                          CandidateMap& candidates);
// An imported item's claim weighs half as much as captured activity at the same rank.
void record_import_ranks(std::span<const memory_import::recall::ImportedMatch> matches, CandidateMap& candidates);

}  // namespace ombrix_memory::search::federated
