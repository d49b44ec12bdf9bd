#include "ombrix_memory/search/federated/document_candidates.h"

#include <gtest/gtest.h>

#include <vector>

#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::search::federated {
namespace {

using search_documents::EvidenceRef;
using search_documents::SearchDocument;
using search_documents::SourceRef;

constexpr int64_t kNow = 10'000;

SearchDocument document(int64_t id, double confidence, std::optional<int64_t> first = std::nullopt,
                        std::optional<int64_t> last = std::nullopt) {
  return SearchDocument{.id = id,
                        .kind = search_documents::SearchDocumentKind::Person,
                        .source = SourceRef::of(SourceRef::Person, id),
                        .title = "Alice",
                        .body = "Alice runs the budget review",
                        .period_start_ms = first,
                        .period_end_ms = last,
                        .confidence = confidence};
}

class DocumentCandidatesTest : public ombrix_memory::testing::MigratedMemoryTest {
 protected:
  std::set<int64_t> hydrate(std::vector<SearchDocument> documents, FederatedSearchOptions options,
                            CandidateMap& candidates) {
    auto kept = hydrate_derived(db_, "budget", options, kNow, std::move(documents), candidates);
    EXPECT_TRUE(kept) << kept.error().to_string();
    return kept.value_or(std::set<int64_t>{});
  }
};

TEST_F(DocumentCandidatesTest, FloorAndWindowDecideWhatIsKept) {
  CandidateMap candidates;
  const FederatedSearchOptions windowed{.start_ms = 1000, .end_ms = 5000, .min_score = 0.3};
  const std::set<int64_t> kept = hydrate(
      {
          document(1, 0.5, 2000, 3000),      // inside
          document(2, 0.499, 2000, 3000),    // below the floor of 0.5
          document(3, 0.9, 500, 1000),       // ends where the window starts
          document(4, 0.9, 5000, 6000),      // starts at the window's end
          document(5, 0.9),                  // no period: always inside
          document(6, 0.9, 4000, 9000),      // overlaps the end
      },
      windowed, candidates);
  EXPECT_EQ(kept, (std::set<int64_t>{1, 5, 6}));
  EXPECT_EQ(candidates.size(), 3u);

  const Candidate& alice = candidates.at({CandidateTag::Document, 1});
  EXPECT_EQ(alice.prior_score, 0.5);
  EXPECT_EQ(alice.source_weight, 1.1);
  EXPECT_EQ(alice.kind, (CandidateKind{CandidateTag::Document, 0}));
  EXPECT_EQ(alice.start_ms, 2000);
  EXPECT_EQ(alice.end_ms, 3000);
  EXPECT_EQ(alice.source_id, FederatedSourceId::document(SourceRef::of(SourceRef::Person, 1)));

  CandidateMap unwindowed;
  EXPECT_EQ(hydrate({document(4, 0.9, 5000, 6000)}, {.end_ms = 5000}, unwindowed), (std::set<int64_t>{4}));
}

TEST_F(DocumentCandidatesTest, EvidenceMapsAndPeriodSummariesCiteTheirChildren) {
  ombrix_memory::testing::run_batch(db_,
                                    "PRAGMA foreign_keys = OFF;"
                                    "INSERT INTO period_summary_child_provenance (summary_id, child_summary_id) "
                                    "VALUES (40, 12), (40, 11)");
  SearchDocument summary = document(7, 0.9);
  summary.kind = search_documents::SearchDocumentKind::PeriodSummary;
  summary.source = SourceRef::of(SourceRef::PeriodSummary, 40);
  summary.evidence = {EvidenceRef::of(EvidenceRef::Event, 3, 1.0), EvidenceRef::brief("2026-01-02", 0.5),
                      EvidenceRef::of(EvidenceRef::Event, 3, 0.5)};
  SearchDocument lonely = document(8, 0.9);
  lonely.kind = search_documents::SearchDocumentKind::PeriodSummary;
  lonely.source = SourceRef::of(SourceRef::PeriodSummary, 41);
  CandidateMap candidates;
  hydrate({summary, lonely}, {}, candidates);
  EXPECT_EQ(candidates.at({CandidateTag::Document, 7}).evidence,
            (EvidenceSet{CanonicalEvidenceId::of(EvidenceKind::Event, 3), CanonicalEvidenceId::brief("2026-01-02"),
                         CanonicalEvidenceId::of(EvidenceKind::PeriodSummary, 11),
                         CanonicalEvidenceId::of(EvidenceKind::PeriodSummary, 12)}));
  EXPECT_TRUE(candidates.at({CandidateTag::Document, 8}).evidence.empty());
}

}  // namespace
}  // namespace ombrix_memory::search::federated
