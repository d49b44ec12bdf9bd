// Lexical document search on a real migrated memory, its documents written
// straight into the projection (the full-text index follows by trigger).
#include "ombrix_memory/search/documents/search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_memory/search/documents/test_documents.h"
#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::search::documents {
namespace {

using ombrix_memory::testing::run;
using search_documents::SearchDocumentError;
using search_documents::SearchDocumentKind;
using testing::add_document;
using testing::Period;

const Checkpoint kGoOn = [] { return std::expected<void, sqlite::SqliteError>(); };

// Admitted sets, and none.
using Admitted = std::optional<std::set<int64_t>>;

class DocumentSearch : public ombrix_memory::testing::MigratedMemoryTest {
 protected:
  int64_t add(std::string_view body, SearchDocumentKind kind = SearchDocumentKind::ThreadSummary,
              std::optional<Period> period = std::nullopt, std::string_view title = "Notes") {
    return add_document(db_, kind, title, body, period);
  }

  std::expected<std::vector<DocumentCandidate>, SearchDocumentError> run_search(
      std::string_view query, const DocumentWindow& window = {}, DocumentKindFilter filter = DocumentKindFilter::Any,
      const Admitted& admitted = std::nullopt, size_t limit = 500) {
    return search_documents_admitted(db_, query, window, filter, limit, admitted, kGoOn);
  }

  std::vector<int64_t> ids(std::string_view query, const DocumentWindow& window = {},
                           DocumentKindFilter filter = DocumentKindFilter::Any, const Admitted& admitted = std::nullopt,
                           size_t limit = 500) {
    auto found = run_search(query, window, filter, admitted, limit);
    EXPECT_TRUE(found) << query << ": " << found.error().debug_string();
    std::vector<int64_t> out;
    for (const DocumentCandidate& candidate : found.value_or(std::vector<DocumentCandidate>{})) {
      out.push_back(candidate.id);
    }
    return out;
  }

  // Every document id, as an admitted set that admits them all.
  std::set<int64_t> all_ids() {
    const auto rows = db_.query_rows("SELECT id FROM search_documents",
                                     [](const sqlite::Statement& row) { return row.column_int64(0); });
    return std::set<int64_t>(rows->begin(), rows->end());
  }
};

// A word goes to the full-text index, a two-character CJK term to the scan:
// most behaviour is checked through both.
constexpr std::string_view kWordQuery = "budget";
constexpr std::string_view kScanQuery = "会議";
constexpr std::string_view kBothTerms = "the budget 会議";

TEST_F(DocumentSearch, NoConceptOrAnEmptyAdmittedSetFindsNothing) {
  add(kBothTerms);
  for (const std::string_view query : {"", "   ", "the and of", "a", "会"}) {
    EXPECT_TRUE(ids(query).empty()) << query;
  }
  EXPECT_TRUE(ids(kWordQuery, {}, DocumentKindFilter::Any, std::set<int64_t>{}).empty());
  EXPECT_TRUE(ids(kScanQuery, {}, DocumentKindFilter::Any, std::set<int64_t>{}).empty());
}

TEST_F(DocumentSearch, RanksByBm25WithEqualScoresInAscendingIdOrder) {
  const int64_t once = add("budget meeting notes for the quarter, and a long paragraph of other words here");
  const int64_t twice = add("budget budget");
  const int64_t same_a = add("travel plans");
  const int64_t same_b = add("travel plans");
  add("nothing relevant");

  auto found = run_search("budget");
  ASSERT_TRUE(found) << found.error().debug_string();
  ASSERT_EQ(found->size(), 2u);
  EXPECT_EQ((*found)[0].id, twice);
  EXPECT_EQ((*found)[1].id, once);
  EXPECT_LT((*found)[0].score, (*found)[1].score);  // more negative is better
  EXPECT_LT((*found)[1].score, 0);
  EXPECT_EQ((*found)[0].kind, SearchDocumentKind::ThreadSummary);

  EXPECT_EQ(ids("travel"), (std::vector<int64_t>{same_a, same_b}));
  EXPECT_EQ(ids("travel", {}, DocumentKindFilter::Any, std::nullopt, 1), (std::vector<int64_t>{same_a}));
}

TEST_F(DocumentSearch, OnlyTheHundredBestOfTheIndexAreConsidered) {
  for (int i = 0; i < 150; ++i) add("zebra crossing");
  const std::vector<int64_t> found = ids("zebra");
  ASSERT_EQ(found.size(), 100u);
  // Equal in the index's rank too, so its hundred are the lowest ids.
  for (size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i], static_cast<int64_t>(i) + 1);
}

TEST_F(DocumentSearch, TwoCharacterCjkTermsAreFoundWithoutTheIndex) {
  const int64_t meeting = add("明日の定例会議の資料");
  add("budget review");
  run(db_, "DROP TABLE search_documents_fts");
  EXPECT_EQ(ids(kScanQuery), (std::vector<int64_t>{meeting}));
  EXPECT_EQ(ids(kScanQuery, {}, DocumentKindFilter::Any, all_ids()), (std::vector<int64_t>{meeting}));
  auto word = run_search(kWordQuery);
  ASSERT_FALSE(word);
  ASSERT_NE(word.error().sqlite(), nullptr);
}

TEST_F(DocumentSearch, DirtyAndJournaledDocumentsAreNeverCandidates) {
  const int64_t clean = add(kBothTerms, SearchDocumentKind::Person);
  const int64_t dirty = add(kBothTerms, SearchDocumentKind::Person);
  const int64_t journaled = add(kBothTerms, SearchDocumentKind::Person);
  run(db_, "UPDATE search_documents SET is_dirty = 1, dirty_at_ms = 5 WHERE id = ?1", dirty);
  run(db_,
      "INSERT INTO search_document_invalidations (source_table, source_id, invalidation_kind, invalidated_at_ms) "
      "SELECT source_table, source_id, 'source_changed', 5 FROM search_documents WHERE id = ?1",
      journaled);
  for (const std::string_view query : {kWordQuery, kScanQuery}) {
    EXPECT_EQ(ids(query), (std::vector<int64_t>{clean})) << query;
    EXPECT_EQ(ids(query, {}, DocumentKindFilter::Any, std::set<int64_t>{clean, dirty, journaled}),
              (std::vector<int64_t>{clean}))
        << query;
  }
}

TEST_F(DocumentSearch, APeriodMustOverlapTheWindowWhileNoPeriodAlwaysMatches) {
  const int64_t timeless = add(kBothTerms);
  const int64_t ends_at_from = add(kBothTerms, SearchDocumentKind::PeriodSummary, Period{50, 100});
  const int64_t crosses_from = add(kBothTerms, SearchDocumentKind::PeriodSummary, Period{50, 101});
  const int64_t inside = add(kBothTerms, SearchDocumentKind::PeriodSummary, Period{120, 130});
  const int64_t crosses_to = add(kBothTerms, SearchDocumentKind::PeriodSummary, Period{199, 300});
  const int64_t starts_at_to = add(kBothTerms, SearchDocumentKind::PeriodSummary, Period{200, 300});
  const struct {
    DocumentWindow window;
    std::set<int64_t> expected;
  } cases[] = {
      {{100, 200}, {timeless, crosses_from, inside, crosses_to}},
      {{100, std::nullopt}, {timeless, crosses_from, inside, crosses_to, starts_at_to}},
      {{std::nullopt, 200}, {timeless, ends_at_from, crosses_from, inside, crosses_to}},
      {{}, {timeless, ends_at_from, crosses_from, inside, crosses_to, starts_at_to}},
  };
  for (const auto& c : cases) {
    for (const std::string_view query : {kWordQuery, kScanQuery}) {
      for (const Admitted& admitted : {Admitted(), Admitted(all_ids())}) {
        const std::vector<int64_t> found = ids(query, c.window, DocumentKindFilter::Any, admitted);
        EXPECT_EQ(std::set<int64_t>(found.begin(), found.end()), c.expected)
            << query << " from " << c.window.from_ms.value_or(-1) << " to " << c.window.to_ms.value_or(-1)
            << (admitted ? " admitted" : "");
      }
    }
  }
}

TEST_F(DocumentSearch, EachKindFilterAdmitsItsKindsOnly) {
  for (int kind = SearchDocumentKind::Person; kind <= SearchDocumentKind::PeriodSummary; ++kind) {
    add(kBothTerms, static_cast<SearchDocumentKind::Value>(kind));
  }
  using K = SearchDocumentKind;
  const struct {
    DocumentKindFilter filter;
    std::set<std::string_view> kinds;
  } cases[] = {
      {DocumentKindFilter::Any,
       {"person", "project", "commitment", "open_loop", "thread_summary", "session_summary", "meeting_recap",
        "meeting_note", "brief", "lesson", "period_summary"}},
      {DocumentKindFilter::Meetings, {"session_summary", "meeting_recap", "meeting_note"}},
      {DocumentKindFilter::Commitments, {"commitment", "open_loop"}},
      {DocumentKindFilter::Briefs, {"brief"}},
      {DocumentKindFilter::Periods, {"period_summary"}},
      {DocumentKindFilter::People, {"person"}},
      {DocumentKindFilter::Projects, {"project"}},
      {DocumentKindFilter::Threads, {"thread_summary"}},
      {static_cast<DocumentKindFilter>(8), {}},
  };
  for (const auto& c : cases) {
    for (const std::string_view query : {kWordQuery, kScanQuery}) {
      for (const Admitted& admitted : {Admitted(), Admitted(all_ids())}) {
        auto found = run_search(query, {}, c.filter, admitted);
        ASSERT_TRUE(found) << found.error().debug_string();
        std::set<std::string_view> kinds;
        for (const DocumentCandidate& candidate : *found) kinds.insert(K(candidate.kind).text());
        EXPECT_EQ(kinds, c.kinds) << query << " filter " << static_cast<int>(c.filter)
                                  << (admitted ? " admitted" : "");
      }
    }
  }
}

TEST_F(DocumentSearch, AdmittedSetsRestrictTheResult) {
  const int64_t first = add(kBothTerms);
  const int64_t second = add(kBothTerms);
  add(kBothTerms);
  for (const std::string_view query : {kWordQuery, kScanQuery}) {
    EXPECT_EQ(ids(query, {}, DocumentKindFilter::Any, std::set<int64_t>{first, second, 999}),
              (std::vector<int64_t>{first, second}))
        << query;
  }
}

TEST_F(DocumentSearch, ConceptsNamingAKnownPersonWeighMoreUnlessASetIsAdmitted) {
  add_document(db_, SearchDocumentKind::Person, "Mika Tanaka", "works on the roadmap");
  const int64_t names_her = add("call mika about it");
  const int64_t plain = add("call roadmap about it");
  const std::set<int64_t> everything = all_ids();

  const auto score_of = [&](int64_t id, const Admitted& admitted) {
    auto found = run_search("mika roadmap", {}, DocumentKindFilter::Any, admitted);
    EXPECT_TRUE(found) << found.error().debug_string();
    for (const DocumentCandidate& candidate : found.value_or(std::vector<DocumentCandidate>{})) {
      if (candidate.id == id) return candidate.score;
    }
    ADD_FAILURE() << "document " << id << " not found";
    return 0.0;
  };
  // The same candidates either way, so only the boost differs; "roadmap" is
  // only in the person's body, not the title.
  EXPECT_NEAR(score_of(names_her, std::nullopt) / score_of(names_her, everything), 1.5, 1e-9);
  EXPECT_NEAR(score_of(plain, std::nullopt) / score_of(plain, everything), 1.0, 1e-9);
}

TEST_F(DocumentSearch, AStoredKindThatIsNoKindFailsTheIndexPathAndIsSkippedAfterTheScan) {
  const int64_t good = add(kBothTerms);
  run(db_, "PRAGMA ignore_check_constraints = ON");
  run(db_, "UPDATE search_documents SET document_kind = 'memo' WHERE id = ?1", add(kBothTerms));
  run(db_, "PRAGMA ignore_check_constraints = OFF");

  auto indexed = run_search(kWordQuery);
  ASSERT_FALSE(indexed);
  ASSERT_NE(indexed.error().invalid_document(), nullptr);
  EXPECT_EQ(indexed.error().invalid_document()->word, "document_kind");

  EXPECT_EQ(ids(kScanQuery), (std::vector<int64_t>{good}));
}

TEST_F(DocumentSearch, CheckpointErrorsAbortTheSearchAtEveryStep) {
  for (int i = 0; i < 3; ++i) add(kBothTerms);
  for (const std::string_view query : {kWordQuery, kScanQuery}) {
    int calls = 0;
    const Checkpoint counting = [&]() -> std::expected<void, sqlite::SqliteError> {
      ++calls;
      return {};
    };
    ASSERT_TRUE(search_documents_admitted(db_, query, {}, DocumentKindFilter::Any, 10, std::nullopt, counting));
    // Start, one chunk, three rows read, three counted, three scored.
    EXPECT_EQ(calls, 11) << query;
    for (int stop_at = 1; stop_at <= calls; ++stop_at) {
      int seen = 0;
      const Checkpoint stop = [&]() -> std::expected<void, sqlite::SqliteError> {
        if (++seen == stop_at) return std::unexpected(sqlite::SqliteError::failure(9, "cancelled"));
        return {};
      };
      auto found = search_documents_admitted(db_, query, {}, DocumentKindFilter::Any, 10, std::nullopt, stop);
      ASSERT_FALSE(found) << query << " stop at " << stop_at;
      ASSERT_NE(found.error().sqlite(), nullptr);
      EXPECT_EQ(found.error().sqlite()->message(), "cancelled");
    }
  }
}

}  // namespace
}  // namespace ombrix_memory::search::documents
