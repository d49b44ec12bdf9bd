// Entity boosts: read from a real encrypted memory, and applied to a scorer.
#include "ombrix_memory/search/entity_boosts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ombrix_memory/search/terms/bm25.h"
#include "ombrix_memory/search/terms/concepts.h"
#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::search {
namespace {

using testing::run;

class EntityBoosts : public testing::MigratedMemoryTest {
 protected:
  // A document of `kind` read from `table`, as the projection pairs them.
  void add_document(std::string_view kind, std::string_view table, std::string_view title, int dirty = 0) {
    run(db_,
        "INSERT INTO search_documents (document_kind, source_table, source_id, title, body, confidence, "
        "generation_kind, content_digest, source_updated_at_ms, last_projected_at_ms, created_at_ms, updated_at_ms, "
        "is_dirty) VALUES (?1, ?2, ?3, ?4, '', 1.0, 'canonical', 'd', 0, 0, 0, 0, ?5)",
        kind, table, std::to_string(++sources_), title, dirty);
  }

  int sources_ = 0;

  std::vector<double> boosts(std::string_view query) {
    const std::vector<terms::Concept> concepts = terms::query_concepts(query);
    auto read = entity_boosts_in(db_, concepts);
    EXPECT_TRUE(read) << read.error().to_string();
    return read.value_or(std::vector<double>{});
  }
};

TEST_F(EntityBoosts, ConceptsInCleanPersonAndProjectTitlesWeighMore) {
  add_document("person", "people", "Dana Whitfield");
  add_document("project", "projects", "Apollo Launch");
  add_document("person", "people", "Marek Novak", 1);  // dirty: not read
  add_document("brief", "briefs", "Budget brief");     // not a person or project
  EXPECT_EQ(boosts("dana launch marek budget"), (std::vector<double>{kEntityBoost, kEntityBoost, 1.0, 1.0}));
  EXPECT_EQ(boosts("WHITFIELD"), (std::vector<double>{kEntityBoost}));
  EXPECT_TRUE(boosts("").empty());
}

TEST_F(EntityBoosts, OnlyTheNewestTwoThousandTitlesCount) {
  add_document("person", "people", "Zed Oldest");
  add_document("person", "people", "Yara Second");
  run(db_,
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1998) "
      "INSERT INTO search_documents (document_kind, source_table, source_id, title, body, confidence, "
      "generation_kind, content_digest, source_updated_at_ms, last_projected_at_ms, created_at_ms, updated_at_ms) "
      "SELECT 'person', 'people', 'filler' || i, 'Filler ' || i, '', 1.0, 'canonical', 'd', 0, 0, 0, 0 FROM n");
  add_document("project", "projects", "Quux Periodic");
  // A project with a period still counts among the newest.
  run(db_, "UPDATE search_documents SET period_start_ms = 1, period_end_ms = 2 WHERE title = 'Quux Periodic'");
  EXPECT_EQ(boosts("zed yara quux"), (std::vector<double>{1.0, kEntityBoost, kEntityBoost}));
}

terms::Scorer scorer_of(std::string_view query) {
  std::vector<terms::Concept> concepts = terms::query_concepts(query);
  const std::vector<double> frequencies(concepts.size(), 10.0);
  return terms::Scorer(query, std::move(concepts), frequencies, 1'000.0, 10.0);
}

TEST(ApplyEntityBoosts, ScalesEachConceptsWeight) {
  terms::Scorer scorer = scorer_of("alpha bravo charlie delta");
  const std::vector<double> before(scorer.idf().begin(), scorer.idf().end());
  const std::vector<double> boosts = {1.5, std::numeric_limits<double>::quiet_NaN(), -2.0};
  apply_entity_boosts(scorer, boosts);
  EXPECT_DOUBLE_EQ(scorer.idf()[0], before[0] * 1.5);
  EXPECT_EQ(scorer.idf()[1], 0.0);  // not a number
  EXPECT_EQ(scorer.idf()[2], 0.0);  // below 0
  EXPECT_EQ(scorer.idf()[3], before[3]);  // no boost given

  terms::Scorer short_scorer = scorer_of("alpha");
  const double alone = short_scorer.idf()[0];
  apply_entity_boosts(short_scorer, std::vector<double>{2.0, 3.0});  // more boosts than concepts
  ASSERT_EQ(short_scorer.idf().size(), 1u);
  EXPECT_DOUBLE_EQ(short_scorer.idf()[0], alone * 2.0);
}

}  // namespace
}  // namespace ombrix_memory::search
