#include "ombrix_memory/search/federated/candidate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ombrix_memory/search/federated/evidence_id.h"
#include "ombrix_memory/search/federated/source.h"

namespace ombrix_memory::search::federated {
namespace {

using search_documents::SourceRef;

TEST(FederatedRecordsTest, EvidenceIdsSortByKindThenIdOrDate) {
  const std::vector<CanonicalEvidenceId> ordered = {
      CanonicalEvidenceId::of(EvidenceKind::UserNote, 99),
      CanonicalEvidenceId::of(EvidenceKind::Event, -5),
      CanonicalEvidenceId::of(EvidenceKind::Event, 3),
      CanonicalEvidenceId::of(EvidenceKind::Session, 1),
      CanonicalEvidenceId::brief("2026-01-0"),
      CanonicalEvidenceId::brief("2026-01-01"),
      CanonicalEvidenceId::brief("2026-01-02"),
      CanonicalEvidenceId::of(EvidenceKind::MemoryImport, 1),
  };
  for (size_t i = 1; i < ordered.size(); ++i) EXPECT_LT(ordered[i - 1], ordered[i]) << i;
}

TEST(FederatedRecordsTest, SourceIdsSortByTagThenDocumentSourceRow) {
  const std::vector<FederatedSourceId> ordered = {
      FederatedSourceId::note(50),
      FederatedSourceId::event(1),
      FederatedSourceId::event(2),
      FederatedSourceId::document(SourceRef::of(SourceRef::Person, 9)),
      FederatedSourceId::document(SourceRef::of(SourceRef::Project, 1)),
      FederatedSourceId::document(SourceRef::brief("2026-01-01")),
      FederatedSourceId::document(SourceRef::brief("2026-01-02")),
      FederatedSourceId::meeting(1),
      FederatedSourceId::memory_import(1),
  };
  for (size_t i = 1; i < ordered.size(); ++i) EXPECT_LT(ordered[i - 1], ordered[i]) << i;
}

TEST(FederatedRecordsTest, KindRankPutsDocumentsAndNotesFirstAndImportsLast) {
  EXPECT_EQ(kind_rank({CandidateTag::UserNote}), 0);
  EXPECT_EQ(kind_rank({CandidateTag::Document, 3}), 0);
  EXPECT_EQ(kind_rank({CandidateTag::Meeting}), 1);
  EXPECT_EQ(kind_rank({CandidateTag::Event}), 2);
  EXPECT_EQ(kind_rank({CandidateTag::MemoryImport, 0}), 3);
}

TEST(FederatedRecordsTest, CueCategoriesFollowDocumentKinds) {
  using K = search_documents::SearchDocumentKind;
  const auto document = [](K kind) { return CandidateKind{CandidateTag::Document, static_cast<uint8_t>(kind)}; };
  EXPECT_EQ(cue_category({CandidateTag::Meeting}), 0);
  EXPECT_EQ(cue_category(document(K::MeetingNote)), 0);
  EXPECT_EQ(cue_category(document(K::OpenLoop)), 1);
  EXPECT_EQ(cue_category(document(K::Brief)), 2);
  EXPECT_EQ(cue_category(document(K::Person)), 3);
  EXPECT_EQ(cue_category(document(K::Project)), 4);
  EXPECT_EQ(cue_category(document(K::ThreadSummary)), 5);
  EXPECT_EQ(cue_category(document(K::PeriodSummary)), 6);
  EXPECT_EQ(cue_category(CandidateKind{CandidateTag::Document, 42}), 6);
  EXPECT_EQ(cue_category(document(K::Lesson)), std::nullopt);
  EXPECT_EQ(cue_category({CandidateTag::Event}), std::nullopt);
  EXPECT_EQ(cue_category({CandidateTag::UserNote}), std::nullopt);
}

Candidate blank() {
  return Candidate{.key = {CandidateTag::Event, 1}, .source_id = FederatedSourceId::event(1)};
}

TEST(FederatedFusionTest, AgreeingLanesAddAtMostATenthOfTheBestLane) {
  Candidate candidate = blank();
  candidate.record_score(SearchLane::EventText, 1.0 / 61);
  candidate.record_score(SearchLane::EventVector, 1.0 / 61);
  EXPECT_DOUBLE_EQ(candidate.fused_score, 1.1 / 61);

  candidate.record_score(SearchLane::EventText, 0.5 / 61);  // a lane overwrites its own slot
  EXPECT_DOUBLE_EQ(candidate.fused_score, 1.05 / 61);

  candidate.record_score(SearchLane::ColdVector, 1.0 / 61);
  EXPECT_DOUBLE_EQ(candidate.fused_score, 1.1 / 61);  // three lanes never fuse above 1.1 times the best
}

TEST(FederatedFusionTest, UnsafeScoresCountAsZero) {
  Candidate candidate = blank();
  candidate.record_score(SearchLane::EventText, std::numeric_limits<double>::quiet_NaN());
  candidate.record_score(SearchLane::DocumentText, -1);
  candidate.record_score(SearchLane::MeetingText, std::numeric_limits<double>::infinity());
  EXPECT_EQ(candidate.fused_score, 0);
  EXPECT_EQ(candidate.scores, (std::array<double, kLaneCount>{}));
}

}  // namespace
}  // namespace ombrix_memory::search::federated
