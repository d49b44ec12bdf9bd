#include "ombrix_memory/search/federated/finish.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <limits>
#include <map>
#include <set>
#include <span>
#include <variant>

#include "ombrix_base/try.h"
#include "ombrix_memory/search/federated/anchors.h"
#include "ombrix_memory/search/federated/evidence.h"
#include "ombrix_memory/search/excerpt/window.h"
#include "ombrix_memory/search_documents/source_ref.h"

namespace ombrix_memory::search::federated {
namespace {

using search_documents::SearchDocumentKind;

constexpr double kDayMs = 86'400'000.0;
constexpr double kRecencyHalfLifeDays = 14.0;

// The table each numeric kind of evidence is proved against, in proving order.
struct EvidenceTable {
  EvidenceKind kind;
  sqlite::SqlLiteral table;
};
constexpr std::array<EvidenceTable, 9> kEvidenceTables = {{
    {EvidenceKind::Event, "event_log"},
    {EvidenceKind::Session, "sessions"},
    {EvidenceKind::TranscriptSegment, "transcript_segments"},
    {EvidenceKind::SessionNote, "session_notes"},
    {EvidenceKind::MeetingRecap, "meeting_recaps"},
    {EvidenceKind::FeedbackEvent, "feedback_events"},
    {EvidenceKind::PeriodSummary, "period_summaries"},
    {EvidenceKind::MemoryImport, "memory_imports"},
    {EvidenceKind::UserNote, "user_memory_notes"},
}};

// Every id some candidate cites that still exists; the briefs are proved
// between meeting recaps and feedback events, as the order of kinds has it.
std::expected<EvidenceSet, sqlite::SqliteError> existing_evidence(sqlite::Connection& connection,
                                                                  const CandidateMap& candidates) {
  std::map<EvidenceKind, std::set<int64_t>> ids;
  std::set<std::string> dates;
  for (const auto& [key, candidate] : candidates) {
    for (const CanonicalEvidenceId& id : candidate.evidence) {
      if (id.kind() == EvidenceKind::TextEvidence) {
        dates.insert(id.text());
      } else {
        ids[id.kind()].insert(id.id());
      }
    }
  }
  EvidenceSet found;
  for (const EvidenceTable& entry : kEvidenceTables) {
    if (entry.kind == EvidenceKind::FeedbackEvent) OMBRIX_TRY(resolve_text_evidence(connection, dates, found));
    OMBRIX_TRY(resolve_numeric_evidence(connection, entry.table, ids[entry.kind], entry.kind, found));
  }
  return found;
}

bool verified(const Candidate& candidate, const EvidenceSet& found) {
  if (candidate.kind.tag == CandidateTag::MemoryImport || candidate.evidence.size() > found.size()) return false;
  return std::ranges::all_of(candidate.evidence, [&](const CanonicalEvidenceId& id) { return found.contains(id); });
}

double cue_factor(const FederatedSearchOptions& options, const Candidate& candidate) {
  if (options.cue_mode != CueMode::Preferred) return 1.0;
  return cue_category(candidate.kind) == options.source_cue ? 1.1 : 1.0;
}

void adjust(Candidate& candidate, const FederatedSearchOptions& options, int64_t now_ms,
            std::span<const AnchorCheck> anchors) {
  candidate.anchor_count = anchors.size();
  if (!anchors.empty()) {
    candidate.anchor_coverage =
        static_cast<double>(covered_anchors(anchors, candidate)) / static_cast<double>(anchors.size());
  }
  const std::optional<int64_t> time = candidate.end_ms ? candidate.end_ms : candidate.start_ms;
  double weight = (time ? recency_factor(now_ms, *time) : 1.0) * candidate.source_weight;
  if (!std::isfinite(weight) || weight <= 0) weight = 0;
  const double factor = cue_factor(options, candidate) * weight;
  if (factor == 1.0) return;
  candidate.fused_score *= factor;
  for (double& score : candidate.scores) score *= factor;
}

EventScores event_scores(const CandidateMap& candidates, size_t limit) {
  EventScores scores;
  for (const auto& [key, candidate] : candidates) {
    if (candidate.source_id.tag() == CandidateTag::Event && candidate.fused_score > 0) {
      scores.emplace_back(candidate.source_id.id(), candidate.fused_score);
    }
  }
  std::ranges::sort(scores, [](const auto& a, const auto& b) {
    if (const auto order = std::strong_order(a.second, b.second); order != 0) return order > 0;
    return a.first < b.first;
  });
  if (scores.size() > limit) scores.resize(limit);
  return scores;
}

// Candidates citing a session group under its smallest session id; the rest stand alone.
struct ClusterKey {
  std::variant<int64_t, CandidateKey> key;

  friend auto operator<=>(const ClusterKey&, const ClusterKey&) = default;
};

ClusterKey cluster_key(const Candidate& candidate) {
  for (const CanonicalEvidenceId& id : candidate.evidence) {
    if (id.kind() == EvidenceKind::Session) return {id.id()};
  }
  return {candidate.key};
}

bool represents_before(const Candidate& a, const Candidate& b) {
  if (const auto order = std::strong_order(a.fused_score, b.fused_score); order != 0) return order > 0;
  if (const int ra = kind_rank(a.kind), rb = kind_rank(b.kind); ra != rb) return ra < rb;
  if (a.kind != b.kind) return a.kind < b.kind;
  return a.source_id < b.source_id;
}

std::optional<size_t> least(std::optional<size_t> a, std::optional<size_t> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

FederatedHit cluster_hit(std::vector<Candidate>& members, std::string_view query,
                         const FederatedSearchOptions& options) {
  std::ranges::sort(members, represents_before);
  const Candidate& first = members.front();
  FederatedHit hit{
      .source_id = first.source_id,
      .kind = first.kind,
      .title = first.title,
      .excerpt = excerpt::window(first.excerpt, query, options.excerpt_chars, options.excerpt_chars / 3),
      .best_passage = first.passage,
      .prior_score = first.prior_score,
      .exact_coverage = first.exact_coverage(),
      .best_lexical_quality = first.best_lexical_quality,
      .anchor_coverage = first.anchor_coverage,
      .anchor_count = first.anchor_count,
      .evidence_verified = true,
  };
  std::array<std::optional<size_t>, kRankedLanes> ranks = {};
  std::set<FederatedSource> sources;
  EvidenceSet evidence;
  std::vector<double> scores;
  for (const Candidate& member : members) {
    if (member.start_ms) hit.first_at = hit.first_at ? std::min(*hit.first_at, *member.start_ms) : *member.start_ms;
    if (member.end_ms) hit.last_at = hit.last_at ? std::max(*hit.last_at, *member.end_ms) : *member.end_ms;
    for (size_t slot = 0; slot < kRankedLanes; ++slot) ranks[slot] = least(ranks[slot], member.ranks[slot]);
    sources.insert({member.kind, member.source_id});
    evidence.insert(member.evidence.begin(), member.evidence.end());
    scores.insert(scores.end(), member.scores.begin(), member.scores.end());
    hit.lexical_hit = hit.lexical_hit || member.lexical_hit;
    hit.vector_hit = hit.vector_hit || member.vector_hit;
    hit.cold_hit = hit.cold_hit || member.cold_hit;
    hit.evidence_verified = hit.evidence_verified && member.evidence_verified;
  }
  hit.event_text_rank = ranks[score_slot(SearchLane::EventText)];
  hit.document_text_rank = ranks[score_slot(SearchLane::DocumentText)];
  hit.document_vector_rank = ranks[score_slot(SearchLane::DocumentVector)];
  hit.meeting_rank = ranks[score_slot(SearchLane::MeetingText)];
  hit.event_vector_rank = ranks[score_slot(SearchLane::EventVector)];
  hit.cold_rank = ranks[score_slot(SearchLane::ColdVector)];
  hit.import_rank = ranks[score_slot(SearchLane::ImportText)];
  hit.sources.assign(sources.begin(), sources.end());
  hit.evidence.assign(evidence.begin(), evidence.end());
  hit.score = fuse(scores);
  return hit;
}

}  // namespace

double recency_factor(int64_t now_ms, int64_t time_ms) {
  int64_t age_ms = 0;
  if (__builtin_sub_overflow(now_ms, time_ms, &age_ms)) {
    age_ms = time_ms > 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  }
  const double age_days = static_cast<double>(std::max<int64_t>(age_ms, 0)) / kDayMs;
  return 1.0 + 0.1 * std::exp2(-age_days / kRecencyHalfLifeDays);
}

bool scope_admits(uint8_t document_scope, CandidateKind kind) {
  if (document_scope == 0) return true;
  const uint8_t scope = std::min<uint8_t>(document_scope, 7);
  switch (kind.tag) {
    case CandidateTag::Event: return false;
    case CandidateTag::UserNote:
    case CandidateTag::MemoryImport: return scope == 2 || scope == 5 || scope == 6;
    case CandidateTag::Meeting: return scope == 1;
    case CandidateTag::Document: break;
  }
  if (!kind.sub) return false;
  switch (scope) {
    case 1:
      return *kind.sub == SearchDocumentKind::SessionSummary || *kind.sub == SearchDocumentKind::MeetingRecap ||
             *kind.sub == SearchDocumentKind::MeetingNote;
    case 2: return *kind.sub == SearchDocumentKind::Commitment || *kind.sub == SearchDocumentKind::OpenLoop;
    case 3: return *kind.sub == SearchDocumentKind::Brief;
    case 4: return *kind.sub == SearchDocumentKind::PeriodSummary;
    case 5: return *kind.sub == SearchDocumentKind::Person;
    case 6: return *kind.sub == SearchDocumentKind::Project;
    default: return *kind.sub == SearchDocumentKind::ThreadSummary;
  }
}

std::expected<FinishedHits, sqlite::SqliteError> finish_candidates(sqlite::Connection& connection,
                                                                   std::string_view query, int64_t now_ms,
                                                                   const FederatedSearchOptions& options,
                                                                   size_t limit, CandidateMap& candidates,
                                                                   const CancelCheck& check) {
  const std::vector<terms::Concept> concepts = terms::query_concepts(query);
  const std::vector<AnchorCheck> anchors = query_anchors(options.anchors, concepts, query, candidates);

  const EvidenceSet found = OMBRIX_TRY(existing_evidence(connection, candidates));
  for (auto& [key, candidate] : candidates) candidate.evidence_verified = verified(candidate, found);

  for (auto& [key, candidate] : candidates) {
    OMBRIX_TRY(check());
    adjust(candidate, options, now_ms, anchors);
  }

  FinishedHits finished{.event_scores = event_scores(candidates, limit)};

  std::map<ClusterKey, std::vector<Candidate>> clusters;
  CandidateMap taken = std::exchange(candidates, {});
  for (auto& [key, candidate] : taken) {
    if (candidate.fused_score <= 0) continue;
    if (options.cue_mode == CueMode::Required && cue_category(candidate.kind) != options.source_cue) continue;
    OMBRIX_TRY(check());
    clusters[cluster_key(candidate)].push_back(std::move(candidate));
  }

  for (auto& [key, members] : clusters) {
    OMBRIX_TRY(check());
    FederatedHit hit = cluster_hit(members, query, options);
    if (scope_admits(options.document_scope, hit.kind)) finished.hits.push_back(std::move(hit));
  }
  std::ranges::stable_sort(finished.hits, ranks_before);
  if (finished.hits.size() > limit) {
    finished.hits.erase(finished.hits.begin() + static_cast<std::ptrdiff_t>(limit), finished.hits.end());
  }
  return finished;
}

}  // namespace ombrix_memory::search::federated
