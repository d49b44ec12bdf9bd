// The Japanese capture fixture of the event search, stored as search
// documents: the document search finds exactly what the event search finds.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "ombrix_memory/search/documents/search.h"
#include "ombrix_memory/search/documents/test_documents.h"
#include "ombrix_memory/search/test_japanese_capture.h"
#include "ombrix_memory/testing/migrated_memory.h"

namespace ombrix_memory::search::documents {
namespace {

class JapaneseDocumentSearch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fixture_ = new Fixture();
    for (const search::testing::CapturedText& row : fixture_->rows) {
      testing::add_document(fixture_->db, search_documents::SearchDocumentKind::ThreadSummary, row.title,
                            row.content);
    }
  }
  static void TearDownTestSuite() { delete fixture_; }

  static std::set<int64_t> search(std::string_view query) {
    auto found = search_documents_admitted(fixture_->db, query, {}, DocumentKindFilter::Any, 1'000, std::nullopt,
                                           [] { return std::expected<void, sqlite::SqliteError>(); });
    EXPECT_TRUE(found) << found.error().debug_string();
    std::set<int64_t> ids;
    for (const DocumentCandidate& candidate : found.value_or(std::vector<DocumentCandidate>{})) {
      ids.insert(candidate.id);
    }
    return ids;
  }

  struct Fixture {
    ombrix_memory::testing::MigratedMemory memory;
    sqlite::Connection& db = memory.db();
    std::vector<search::testing::CapturedText> rows = search::testing::japanese_capture();
  };
  static inline Fixture* fixture_ = nullptr;
};

TEST_F(JapaneseDocumentSearch, FindsExactlyTheDocumentsHoldingEachTerm) {
  search::testing::expect_each_term_finds_its_texts(fixture_->rows, search);
}

TEST_F(JapaneseDocumentSearch, CompoundsWithAndWithoutOkuriganaFindEachOther) {
  search::testing::expect_okurigana_spellings_find_each_other(fixture_->rows, search);
}

TEST_F(JapaneseDocumentSearch, SingleCharactersAndParticlesFindNothing) {
  search::testing::expect_single_characters_and_particles_find_nothing(search);
}

}  // namespace
}  // namespace ombrix_memory::search::documents
