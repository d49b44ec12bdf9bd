#include "ombrix_memory/search/federated/import_candidates.h"

#include <gtest/gtest.h>

#include <vector>

namespace ombrix_memory::search::federated {
namespace {

using memory_import::recall::ImportedMatch;

TEST(ImportCandidatesTest, ImportedClaimsAreCappedAndNeverProved) {
  const std::vector<ImportedMatch> matches = {
      {.id = 1, .import_id = 7, .section = memory_import::package::Section::Goal, .name = "Budget tool",
       .status = "active", .confidence = 0.9},
      {.id = 2, .import_id = 7, .section = memory_import::package::Section::Entity, .name = "Budget owner",
       .status = "active", .confidence = 0.4},
  };
  CandidateMap candidates;
  hydrate_imported("budget", 480, matches, candidates);
  ASSERT_EQ(candidates.size(), 2u);
  const Candidate& first = candidates.at({CandidateTag::MemoryImport, 1});
  EXPECT_EQ(first.prior_score, 0.6);
  EXPECT_EQ(first.kind, (CandidateKind{CandidateTag::MemoryImport, 2}));
  EXPECT_EQ(first.evidence, (EvidenceSet{CanonicalEvidenceId::of(EvidenceKind::MemoryImport, 7)}));
  EXPECT_FALSE(first.evidence_verified);
  EXPECT_EQ(first.excerpt, "goal: Budget tool [active]");
  EXPECT_EQ(first.match_quality(), 1.0);
  EXPECT_FALSE(first.start_ms);
  EXPECT_EQ(candidates.at({CandidateTag::MemoryImport, 2}).prior_score, 0.4);
}

}  // namespace
}  // namespace ombrix_memory::search::federated
