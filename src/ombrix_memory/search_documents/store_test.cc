#include "ombrix_memory/search_documents/store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ombrix_memory/testing/state_rows.h"

namespace ombrix_memory::search_documents {
namespace {

using testing::column_texts;
using testing::run;
using testing::scalar_int;
using testing::scalar_text;

class DocumentStoreTest : public testing::StateMemoryTest {
 protected:
  BuiltDocument person_document(std::vector<EvidenceRef> evidence) {
    return BuiltDocument{
        .source = SourceRef::of(SourceRef::Person, 7),
        .kind = SearchDocumentKind::Person,
        .title = "Ann",
        .body = "Designer at Atlas",
        .period_start_ms = std::nullopt,
        .period_end_ms = std::nullopt,
        .confidence = 0.7,
        .generation = GenerationMeta(),
        .evidence = std::move(evidence),
        .source_updated_at_ms = 100,
    };
  }

  int64_t upsert(const BuiltDocument& document, int64_t now) {
    auto id = upsert_document_in(db_, document, now);
    EXPECT_TRUE(id) << id.error().debug_string();
    return id.value_or(-1);
  }

  std::optional<int64_t> identical(const BuiltDocument& document) {
    auto id = logical_document_id(db_, document);
    EXPECT_TRUE(id) << id.error().debug_string();
    return id.value_or(std::nullopt);
  }

  // "kind:target:weight" of each provenance row, in row id order.
  std::vector<std::string> links() {
    return column_texts(db_,
                        "SELECT evidence_kind || ':' || COALESCE(event_id, session_id, brief_date) || ':' || weight "
                        "FROM search_document_provenance ORDER BY id");
  }

  int64_t add_session() {
    run(db_,
        "INSERT INTO sessions (kind, started_at, confidence, provenance, created_at, updated_at) "
        "VALUES ('focus', 1, 0.9, '{}', 1, 1)");
    return db_.last_insert_rowid();
  }

  int64_t e1 = add_event("one");
  int64_t e2 = add_event("two");
  int64_t e3 = add_event("three");
  int64_t e4 = add_event("four");
};

TEST_F(DocumentStoreTest, UpsertRefusesABrokenDocumentAndWritesNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::string name;
    std::function<void(BuiltDocument&)> change;
    std::string error;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"kind of another source", [](BuiltDocument& d) { d.kind = SearchDocumentKind::Project; }, "kind_source_pair"},
      {"pair checked first",
       [](BuiltDocument& d) {
         d.kind = SearchDocumentKind::Lesson;
         d.title = d.body = "";
       },
       "kind_source_pair"},
      {"both blank",
       [](BuiltDocument& d) {
         d.title = "";
         d.body = " \n\u3000";
       },
       "empty_text"},
      {"blank title only",
       [](BuiltDocument& d) {
         d.title = "   ";
         d.body = "a";
       },
       ""},
      {"confidence below", [](BuiltDocument& d) { d.confidence = -0.01; }, "confidence"},
      {"confidence above", [](BuiltDocument& d) { d.confidence = 1.01; }, "confidence"},
      {"confidence NaN", [nan](BuiltDocument& d) { d.confidence = nan; }, "confidence"},
      {"confidence 0", [](BuiltDocument& d) { d.confidence = 0.0; }, ""},
      {"confidence 1", [](BuiltDocument& d) { d.confidence = 1.0; }, ""},
      {"empty period", [](BuiltDocument& d) { d.period_start_ms = d.period_end_ms = 5; }, "period_bounds"},
      {"half a period", [](BuiltDocument& d) { d.period_start_ms = 5; }, "period_bounds"},
      {"period",
       [](BuiltDocument& d) {
         d.period_start_ms = 5;
         d.period_end_ms = 6;
       },
       ""},
      {"blank model",
       [](BuiltDocument& d) {
         d.generation = GenerationMeta::Model{" ", 3};
       },
       "generation_model"},
      {"model",
       [](BuiltDocument& d) {
         d.generation = GenerationMeta::Model{"m", 3};
       },
       ""},
      {"weight 0", [this](BuiltDocument& d) { d.evidence = {EvidenceRef::of(EvidenceRef::Event, e1, 0.0)}; },
       "evidence_weight"},
      {"weight NaN", [&](BuiltDocument& d) { d.evidence = {EvidenceRef::of(EvidenceRef::Event, e1, nan)}; },
       "evidence_weight"},
      {"weight above 1", [this](BuiltDocument& d) { d.evidence = {EvidenceRef::of(EvidenceRef::Event, e1, 1.5)}; },
       "evidence_weight"},
  };
  for (const Case& c : cases) {
    BuiltDocument document = person_document({EvidenceRef::of(EvidenceRef::Event, e1, 1.0)});
    c.change(document);
    const auto id = upsert_document_in(db_, document, 10);
    if (c.error.empty()) {
      EXPECT_TRUE(id) << c.name << ": " << id.error().debug_string();
      run(db_, "DELETE FROM search_documents");
      continue;
    }
    ASSERT_FALSE(id) << c.name;
    EXPECT_EQ(id.error().to_string(), "invalid document: " + c.error) << c.name;
    EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM search_documents"), 0) << c.name;
  }
}

TEST_F(DocumentStoreTest, RewritingADocumentKeepsItsIdentityAndServesItClean) {
  const int64_t id = upsert(person_document({}), 10);
  run(db_, "UPDATE search_documents SET is_dirty = 1, dirty_at_ms = 11, last_failure_class = 'x' WHERE id = ?1", id);

  BuiltDocument renamed = person_document({});
  renamed.title = "Annabel";
  renamed.source_updated_at_ms = 150;
  EXPECT_EQ(upsert(renamed, 20), id);
  EXPECT_EQ(scalar_text(db_,
                        "SELECT document_kind || '|' || source_table || '|' || source_id || '|' || title || '|' || "
                        "generation_kind || '|' || quote(generation_model) || '|' || content_digest || '|' || "
                        "source_updated_at_ms || '|' || is_dirty || '|' || quote(dirty_at_ms) || '|' || "
                        "quote(last_failure_class) || '|' || created_at_ms || '|' || last_projected_at_ms || '|' || "
                        "updated_at_ms FROM search_documents"),
            "person|people|7|Annabel|canonical|NULL|" + content_digest("Annabel", "Designer at Atlas") +
                "|150|0|NULL|NULL|10|20|20");
  // The full-text index follows the rewrite.
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM search_documents_fts WHERE search_documents_fts MATCH 'Annabel'"), 1);
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM search_documents_fts WHERE title MATCH '\"Ann\" NOT Annabel'"), 0);
}

TEST_F(DocumentStoreTest, WholeWeightEventsReplaceOnlyTheLinksThatDiffer) {
  const int64_t session = add_session();
  const int64_t id = upsert(person_document({}), 10);
  run(db_,
      "INSERT INTO search_document_provenance (id, document_id, evidence_kind, event_id, session_id, weight) VALUES "
      "(1, ?1, 'event', ?2, NULL, 1.0), (2, ?1, 'event', ?3, NULL, 1.0), (3, ?1, 'event', ?4, NULL, 0.5), "
      "(4, ?1, 'session', NULL, ?5, 1.0)",
      id, e1, e2, e3, session);

  upsert(person_document({EvidenceRef::of(EvidenceRef::Event, e4, 1.0), EvidenceRef::of(EvidenceRef::Event, e1, 1.0),
                          EvidenceRef::of(EvidenceRef::Event, e2, 1.0)}),
         20);
  EXPECT_EQ(links(),
            (std::vector<std::string>{"event:" + std::to_string(e1) + ":1.0", "event:" + std::to_string(e2) + ":1.0",
                                      "event:" + std::to_string(e4) + ":1.0"}));
  EXPECT_EQ(scalar_text(db_,
                        "SELECT group_concat(id) FROM (SELECT id FROM search_document_provenance "
                        "WHERE event_id IN (?1, ?2) ORDER BY id)",
                        e1, e2),
            "1,2")
      << "the links that stay are the same rows";

  upsert(person_document({}), 30);
  EXPECT_TRUE(links().empty());
}

TEST_F(DocumentStoreTest, OtherEvidenceIsWrittenAfreshInTheBuildersOrder) {
  const int64_t session = add_session();
  const int64_t id = upsert(person_document({EvidenceRef::of(EvidenceRef::Event, e1, 1.0)}), 10);
  upsert(person_document(
             {EvidenceRef::of(EvidenceRef::Session, session, 1.0), EvidenceRef::of(EvidenceRef::Event, e2, 0.5)}),
         20);
  EXPECT_EQ(links(), (std::vector<std::string>{"session:" + std::to_string(session) + ":1.0",
                                               "event:" + std::to_string(e2) + ":0.5"}));

  const auto loaded = load_evidence(db_, id);
  ASSERT_TRUE(loaded) << loaded.error().debug_string();
  EXPECT_EQ(*loaded, (std::vector<EvidenceRef>{EvidenceRef::of(EvidenceRef::Event, e2, 0.5),
                                               EvidenceRef::of(EvidenceRef::Session, session, 1.0)}))
      << "stored order: by kind, then id";

  // One event cited twice cannot be stored: the unique index refuses it.
  const auto twice = upsert_document_in(
      db_,
      person_document({EvidenceRef::of(EvidenceRef::Event, e3, 0.5), EvidenceRef::of(EvidenceRef::Event, e3, 0.5)}),
      30);
  ASSERT_FALSE(twice);
  ASSERT_NE(twice.error().sqlite(), nullptr);
  EXPECT_EQ(twice.error().sqlite()->primary_code(), 19) << "SQLITE_CONSTRAINT";
}

TEST_F(DocumentStoreTest, EvidenceIsLoadedByKindThenNumericId) {
  std::vector<int64_t> events;
  for (int i = 0; i < 8; ++i) events.push_back(add_event("more"));  // ids up to at least 12
  const int64_t id = upsert(person_document({}), 10);
  for (int64_t event : {events.back(), e4, e1}) {
    run(db_,
        "INSERT INTO search_document_provenance (document_id, evidence_kind, event_id, weight) "
        "VALUES (?1, 'event', ?2, 0.25)",
        id, event);
  }
  const auto loaded = load_evidence(db_, id);
  ASSERT_TRUE(loaded) << loaded.error().debug_string();
  EXPECT_EQ(*loaded, (std::vector<EvidenceRef>{EvidenceRef::of(EvidenceRef::Event, e1, 0.25),
                                               EvidenceRef::of(EvidenceRef::Event, e4, 0.25),
                                               EvidenceRef::of(EvidenceRef::Event, events.back(), 0.25)}));
}

TEST_F(DocumentStoreTest, OnlyACleanStoredCopyOfTheBuildIsLogicallyIdentical) {
  const BuiltDocument document =
      person_document({EvidenceRef::of(EvidenceRef::Event, e2, 1.0), EvidenceRef::of(EvidenceRef::Event, e1, 0.5)});
  EXPECT_EQ(identical(document), std::nullopt) << "nothing stored";
  const int64_t id = upsert(document, 10);
  EXPECT_EQ(identical(document), id);

  BuiltDocument reordered = document;
  std::ranges::reverse(reordered.evidence);
  EXPECT_EQ(identical(reordered), id);

  struct Case {
    std::string name;
    std::function<void(BuiltDocument&)> change;
  };
  const std::vector<Case> differing = {
      {"weight", [this](BuiltDocument& d) { d.evidence[1] = EvidenceRef::of(EvidenceRef::Event, e1, 0.499); }},
      {"one link fewer", [](BuiltDocument& d) { d.evidence.pop_back(); }},
      {"body", [](BuiltDocument& d) { d.body += "."; }},
      {"confidence", [](BuiltDocument& d) { d.confidence = 0.71; }},
      {"source change time", [](BuiltDocument& d) { d.source_updated_at_ms = 101; }},
      {"generation", [](BuiltDocument& d) { d.generation = GenerationMeta::Extractive{std::nullopt}; }},
  };
  for (const Case& c : differing) {
    BuiltDocument changed = document;
    c.change(changed);
    EXPECT_EQ(identical(changed), std::nullopt) << c.name;
  }

  run(db_, "UPDATE search_documents SET is_dirty = 1 WHERE id = ?1", id);
  EXPECT_EQ(identical(document), std::nullopt) << "dirty";
  run(db_, "UPDATE search_documents SET is_dirty = 0, last_failure_class = 'invalid_source_json' WHERE id = ?1", id);
  EXPECT_EQ(identical(document), std::nullopt) << "failed";

  BuiltDocument blank_model = document;
  blank_model.generation = GenerationMeta::Model{"", 1};
  const auto refused = logical_document_id(db_, blank_model);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(), "invalid document: generation_model");
}

}  // namespace
}  // namespace ombrix_memory::search_documents
