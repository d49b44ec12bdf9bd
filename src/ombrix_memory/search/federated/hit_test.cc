#include "ombrix_memory/search/federated/hit.h"

#include <gtest/gtest.h>

namespace ombrix_memory::search::federated {
namespace {

CanonicalEvidenceId event(int64_t id) { return CanonicalEvidenceId::of(EvidenceKind::Event, id); }

TEST(FederatedHitTest, EventIdsStartWithTheHitsOwnEvent) {
  FederatedHit hit{.source_id = FederatedSourceId::event(5), .kind = {CandidateTag::Event}};
  hit.evidence = {event(3), event(5), event(9), CanonicalEvidenceId::of(EvidenceKind::Session, 1)};
  EXPECT_EQ(hit.event_ids(1), (std::vector<int64_t>{5}));
  EXPECT_EQ(hit.event_ids(10), (std::vector<int64_t>{5, 9, 3}));
  EXPECT_TRUE(hit.event_ids(0).empty());
}

TEST(FederatedHitTest, OtherHitsStartWithTheirLargestEventEvidence) {
  FederatedHit meeting{.source_id = FederatedSourceId::meeting(1), .kind = {CandidateTag::Meeting}};
  meeting.evidence = {event(3), event(7), CanonicalEvidenceId::of(EvidenceKind::Session, 1)};
  EXPECT_EQ(meeting.event_ids(5), (std::vector<int64_t>{7, 3}));
  FederatedHit note{.source_id = FederatedSourceId::note(1), .kind = {CandidateTag::UserNote}};
  note.evidence = {CanonicalEvidenceId::of(EvidenceKind::UserNote, 1)};
  EXPECT_TRUE(note.event_ids(5).empty());
}

}  // namespace
}  // namespace ombrix_memory::search::federated
