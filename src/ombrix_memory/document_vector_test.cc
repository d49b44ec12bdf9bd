#include "ombrix_memory/document_vector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"
#include "ombrix_memory/testing/vectors.h"

namespace ombrix_memory {
namespace {

using ::testing::UnorderedElementsAreArray;

class DocumentVectorTest : public testing::MigratedMemoryTest {
 protected:
  struct Document {
    std::string_view kind;
    std::string_view source_table;
    std::optional<int64_t> period_start = std::nullopt;
    std::optional<int64_t> period_end = std::nullopt;
  };

  // A clean document with a vector made from its current content.
  int64_t add_document(const Document& document) {
    const std::string source_id = std::to_string(++documents_);
    testing::run(db_,
                 "INSERT INTO search_documents (document_kind, source_table, source_id, title, body, "
                 "period_start_ms, period_end_ms, confidence, generation_kind, content_digest, "
                 "source_updated_at_ms, last_projected_at_ms, created_at_ms, updated_at_ms) "
                 "VALUES (?1, ?2, ?3, 'title', 'body', ?4, ?5, 0.5, 'canonical', 'digest-1', 1, 1, 1, 1)",
                 document.kind, document.source_table, source_id, document.period_start, document.period_end);
    const int64_t id = db_.last_insert_rowid();
    testing::run(db_,
                 "INSERT INTO search_document_embeddings (document_id, content_digest, embedded_at_ms) "
                 "VALUES (?1, 'digest-1', 1)",
                 id);
    testing::run(db_, "INSERT INTO search_document_vec (rowid, embedding) VALUES (?1, ?2)", id,
                 sqlite::Blob(vector::to_blob(testing::unit_vector(static_cast<uint64_t>(id)))));
    return id;
  }

  // The ids the query answers, in its order.
  std::vector<int64_t> found(std::optional<int64_t> start, std::optional<int64_t> end, uint8_t kind_filter,
                             size_t k = 50) {
    auto hits = document_vector::knn_filtered_scored(db_, query_, start, end, kind_filter, k);
    EXPECT_TRUE(hits) << hits.error().to_string();
    std::vector<int64_t> ids;
    for (const auto& hit : hits.value_or(std::vector<vector::VectorHit>{})) ids.push_back(hit.rowid);
    return ids;
  }

  bool schema_has(std::string_view name) {
    return testing::scalar_int(db_, "SELECT count(*) FROM sqlite_master WHERE name = ?1", name) == 1;
  }

  int documents_ = 0;
  const std::vector<float> query_ = testing::unit_vector(1'000'000);
};

TEST_F(DocumentVectorTest, KindFilterCodesAdmitTheirKinds) {
  const std::vector<std::pair<std::string_view, std::string_view>> kinds = {
      {"session_summary", "sessions"}, {"meeting_recap", "meeting_recaps"}, {"meeting_note", "session_notes"},
      {"commitment", "commitments"},   {"open_loop", "open_loops"},         {"brief", "briefs"},
      {"period_summary", "period_summaries"}, {"person", "people"},     {"project", "projects"},
      {"thread_summary", "threads"},   {"lesson", "lessons"}};
  std::map<std::string_view, int64_t> id_of;
  for (const auto& [kind, table] : kinds) id_of[kind] = add_document({kind, table});
  const auto ids = [&](std::vector<std::string_view> admitted) {
    std::vector<int64_t> out;
    for (const auto kind : admitted) out.push_back(id_of.at(kind));
    return out;
  };

  const std::vector<std::pair<uint8_t, std::vector<int64_t>>> cases = {
      {1, ids({"session_summary", "meeting_recap", "meeting_note"})},
      {2, ids({"commitment", "open_loop"})},
      {3, ids({"brief"})},
      {4, ids({"period_summary"})},
      {5, ids({"person"})},
      {6, ids({"project"})},
      {7, ids({"thread_summary"})},
      {8, {}},
      {255, {}},
  };
  for (const auto& [code, admitted] : cases) {
    EXPECT_THAT(found(std::nullopt, std::nullopt, code), UnorderedElementsAreArray(admitted)) << int{code};
  }
  EXPECT_EQ(found(std::nullopt, std::nullopt, 0).size(), kinds.size());
}

TEST_F(DocumentVectorTest, OnlyCleanCurrentAndUnwithheldDocumentsAreCandidates) {
  const int64_t current = add_document({"person", "people"});
  const int64_t stale = add_document({"person", "people"});
  const int64_t dirty = add_document({"person", "people"});
  const int64_t withheld = add_document({"person", "people"});
  const int64_t withheld_elsewhere = add_document({"project", "projects"});

  // The vector row stays while only its recorded digest disagrees.
  testing::run(db_, "UPDATE search_document_embeddings SET content_digest = 'digest-0' WHERE document_id = ?1", stale);
  // Written without the triggers' help, so the vector row is still there.
  testing::run_batch(db_, "DROP TRIGGER search_document_vectors_au");
  testing::run(db_, "UPDATE search_documents SET is_dirty = 1, dirty_at_ms = 2 WHERE id = ?1", dirty);
  testing::run(db_,
               "INSERT INTO search_document_invalidations (source_table, source_id, invalidation_kind, "
               "invalidated_at_ms) SELECT source_table, source_id, 'source_changed', 2 FROM search_documents "
               "WHERE id = ?1",
               withheld);
  // The same source id in another table withholds nothing here.
  testing::run(db_,
               "INSERT INTO search_document_invalidations (source_table, source_id, invalidation_kind, "
               "invalidated_at_ms) SELECT 'people', source_id, 'source_changed', 2 FROM search_documents "
               "WHERE id = ?1",
               withheld_elsewhere);
  ASSERT_EQ(testing::scalar_int(db_, "SELECT count(*) FROM search_document_vec"), 5);

  EXPECT_THAT(found(std::nullopt, std::nullopt, 0), UnorderedElementsAreArray({current, withheld_elsewhere}));
}

TEST_F(DocumentVectorTest, PeriodsMustOverlapTheWindowAndUndatedOnesAlwaysDo) {
  const int64_t undated = add_document({"brief", "briefs"});
  const int64_t early = add_document({"brief", "briefs", 100, 200});
  const int64_t middle = add_document({"brief", "briefs", 200, 300});
  const int64_t late = add_document({"brief", "briefs", 300, 400});

  struct Case {
    std::optional<int64_t> start, end;
    std::vector<int64_t> expected;
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, {undated, early, middle, late}},
      {200, std::nullopt, {undated, middle, late}},  // a period ending at the start misses it
      {std::nullopt, 300, {undated, early, middle}},  // one starting at the end misses it
      {250, 260, {undated, middle}},
      {1'000, 2'000, {undated}},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(found(c.start, c.end, 0), UnorderedElementsAreArray(c.expected))
        << c.start.value_or(-1) << ".." << c.end.value_or(-1);
  }
}

TEST_F(DocumentVectorTest, AsksForAtMostOneHundredNeighboursNearestFirst) {
  for (int i = 0; i < 120; ++i) add_document({"person", "people"});

  auto hits = document_vector::knn_filtered_scored(db_, query_, std::nullopt, std::nullopt, 0, 250);
  ASSERT_TRUE(hits) << hits.error().to_string();
  ASSERT_EQ(hits->size(), document_vector::kMaxNeighbours);
  EXPECT_TRUE(std::ranges::is_sorted(*hits, {}, &vector::VectorHit::distance));
}

TEST_F(DocumentVectorTest, RestoresItsSchemaUnlessAskedForNothing) {
  testing::run_batch(db_,
                     "DROP TRIGGER search_document_vectors_ad; DROP TRIGGER search_document_vectors_au; "
                     "DROP TABLE search_document_vec; DROP TABLE search_document_embeddings;");

  EXPECT_TRUE(found(std::nullopt, std::nullopt, 0, 0).empty());
  EXPECT_FALSE(schema_has("search_document_vec")) << "k = 0 must not touch the memory";

  EXPECT_TRUE(found(std::nullopt, std::nullopt, 0, 10).empty());
  for (const char* name : {"search_document_vec", "search_document_embeddings", "search_document_vectors_ad",
                           "search_document_vectors_au"}) {
    EXPECT_TRUE(schema_has(name)) << name;
  }
  const int64_t document = add_document({"person", "people"});
  EXPECT_THAT(found(std::nullopt, std::nullopt, 0), UnorderedElementsAreArray({document}));
  testing::run(db_, "UPDATE search_documents SET content_digest = 'digest-2' WHERE id = ?1", document);
  EXPECT_EQ(testing::scalar_int(db_, "SELECT count(*) FROM search_document_vec"), 0) << "the restored trigger works";
}

}  // namespace
}  // namespace ombrix_memory
