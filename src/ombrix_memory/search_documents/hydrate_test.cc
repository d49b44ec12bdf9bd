#include "ombrix_memory/search_documents/hydrate.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "ombrix_memory/connection_setup.h"
#include "ombrix_memory/search_documents/rebuild.h"
#include "ombrix_memory/search_documents/test_projection.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/state_rows.h"

namespace ombrix_memory::search_documents {
namespace {

using ombrix_memory::testing::run;
using ombrix_memory::testing::scalar_int;
using ombrix_memory::testing::scalar_text;

class HydrationTest : public ombrix_memory::testing::StateMemoryTest {
 protected:
  std::vector<SearchDocument> hydrate(const std::vector<int64_t>& ids, bool mark_stale,
                                      sqlite::Connection* connection = nullptr) {
    auto documents = hydrate_documents_in(connection ? *connection : db_, ids, mark_stale);
    EXPECT_TRUE(documents) << documents.error().debug_string();
    return documents.value_or(std::vector<SearchDocument>{});
  }

  static std::vector<int64_t> ids_of(const std::vector<SearchDocument>& documents) {
    std::vector<int64_t> ids;
    for (const SearchDocument& document : documents) ids.push_back(document.id);
    return ids;
  }

  // The id of the source's document, after a rebuild has written it.
  int64_t projected(const SourceRef& source) {
    auto outcome = rebuild_source_in(db_, source, 5'000);
    EXPECT_TRUE(outcome && *outcome == RebuildOutcome::Projected);
    return document_id(source);
  }

  int64_t projected_person(std::string_view name) {
    const int64_t id = add_person(name);
    link("people", id, said);
    return projected(SourceRef::of(SourceRef::Person, id));
  }

  int64_t document_id(const SourceRef& source) {
    return scalar_int(db_, "SELECT id FROM search_documents WHERE source_table = ?1 AND source_id = ?2",
                      source.source_table(), source.source_id());
  }

  // A document an earlier projection wrote for a source of a kind the state builders do not cover.
  int64_t stored(std::string_view kind, const SourceRef& source, int64_t source_updated_at) {
    run(db_,
        "INSERT INTO search_documents (document_kind, source_table, source_id, title, body, confidence, "
        "generation_kind, content_digest, source_updated_at_ms, last_projected_at_ms, created_at_ms, "
        "updated_at_ms) VALUES (?1, ?2, ?3, 'Title', 'body', 0.5, 'canonical', 'd', ?4, 1, 1, 1)",
        kind, source.source_table(), source.source_id(), source_updated_at);
    return db_.last_insert_rowid();
  }

  // "dirty journal" of a document's state: its dirty flag and its source's journal row.
  std::string marks(int64_t document) {
    return scalar_text(db_,
                       "SELECT is_dirty || CASE WHEN dirty_at_ms IS NULL THEN '' ELSE ' at' END || ' ' || "
                       "COALESCE((SELECT invalidation_kind || ' ' || COALESCE(required_owner_updated_after_ms, "
                       "'null') FROM search_document_invalidations AS i WHERE i.source_table = d.source_table "
                       "AND i.source_id = d.source_id), 'none') FROM search_documents AS d WHERE id = ?1",
                       document);
  }

  void clear_journal() { run(db_, "DELETE FROM search_document_invalidations"); }

  int64_t said = add_event("Ann will send the deck by Friday");
};

TEST_F(HydrationTest, ServesEachCurrentDocumentOnceInIdOrderAndWritesNothing) {
  const int64_t ann = projected_person("Ann");
  const int64_t deck_row = add_commitment("send the deck");
  link("commitments", deck_row, said);
  const int64_t deck = projected(SourceRef::of(SourceRef::Commitment, deck_row));
  const std::vector<std::string> before = testing::documents(db_);

  const std::vector<SearchDocument> served = hydrate({deck, ann, deck, 9'999}, true);
  EXPECT_EQ(ids_of(served), (std::vector<int64_t>{ann, deck}));
  ASSERT_EQ(served.size(), 2U);
  const SearchDocument expected{
      .id = deck,
      .kind = SearchDocumentKind::Commitment,
      .source = SourceRef::of(SourceRef::Commitment, deck_row),
      .title = "Commitment",
      .body = "send the deck\nopen",
      .confidence = 0.7,
      .generation = GenerationMeta(),
      .content_digest = content_digest("Commitment", "send the deck\nopen"),
      .source_updated_at_ms = 100,
      .last_projected_at_ms = 5'000,
      .created_at_ms = 5'000,
      .updated_at_ms = 5'000,
      .evidence = {EvidenceRef::of(EvidenceRef::Event, said, 1.0)},
  };
  EXPECT_EQ(served[1], expected);
  EXPECT_EQ(testing::documents(db_), before);
  EXPECT_EQ(testing::journal(db_), std::vector<std::string>{});
}

TEST_F(HydrationTest, AStaleDocumentIsLeftOutAndMarkedOnlyWhenAsked) {
  struct Case {
    std::string name;
    std::function<int64_t()> make;  // answers the stale document's id
    std::string marked;             // what marking leaves: dirty flag and journal row
  };
  const std::vector<Case> cases = {
      {"source row gone",
       [&] {
         const int64_t document = projected_person("Ann");
         run(db_, "DELETE FROM people WHERE display_name = 'Ann'");
         return document;
       },
       "1 at source_changed 100"},
      {"source row changed",
       [&] {
         const int64_t document = projected_person("Bob");
         run(db_, "UPDATE people SET display_name = 'Robert', updated_at = 200 WHERE display_name = 'Bob'");
         return document;
       },
       "1 at source_changed 100"},
      {"same change time, but a fresh build differs",
       [&] {
         const int64_t document = projected_person("Cy");
         link("people", scalar_int(db_, "SELECT id FROM people WHERE display_name = 'Cy'"),
              add_event("Cy moved to Berlin"));
         return document;
       },
       "1 at source_changed 100"},
      {"inactive lesson",
       [&] {
         run(db_,
             "INSERT INTO lessons (kind, scope, instruction, confidence, active, created_at, updated_at, "
             "last_evidence_at) VALUES ('style', 'global', 'be brief', 0.8, 0, 1, 7, 1)");
         return stored("lesson", SourceRef::of(SourceRef::Lesson, db_.last_insert_rowid()), 7);
       },
       "1 at none"},
      {"thread without a summary",
       [&] {
         run(db_,
             "INSERT INTO threads (thread_key, source, summary, first_activity_at, last_activity_at, confidence, "
             "created_at, updated_at) VALUES ('k', 'capture', '  ', 1, 1, 0.5, 1, 7)");
         return stored("thread_summary", SourceRef::of(SourceRef::Thread, db_.last_insert_rowid()), 7);
       },
       "1 at none"},
  };
  for (const Case& c : cases) {
    const int64_t document = c.make();
    // The triggers journaled the change; without that row the document would be read and must be caught.
    clear_journal();
    EXPECT_EQ(hydrate({document}, false).size(), 0U) << c.name;
    EXPECT_EQ(marks(document), "0 none") << c.name << ": nothing marked without the flag";
    EXPECT_EQ(hydrate({document}, true).size(), 0U) << c.name;
    EXPECT_EQ(marks(document), c.marked) << c.name;
  }
}

TEST_F(HydrationTest, AJournaledOrDirtyDocumentIsNotEvenRead) {
  const int64_t ann = projected_person("Ann");
  const int64_t bob = projected_person("Bob");
  run(db_, "UPDATE people SET display_name = 'Annabel', updated_at = 200 WHERE display_name = 'Ann'");
  run(db_, "UPDATE search_documents SET is_dirty = 1 WHERE id = ?1", bob);
  EXPECT_EQ(hydrate({ann, bob}, true).size(), 0U);
  EXPECT_EQ(marks(ann), "0 source_changed 100") << "the trigger's row, untouched";
  EXPECT_EQ(marks(bob), "1 none");
}

TEST_F(HydrationTest, AnyNumberOfIdsIsOneCall) {
  std::vector<int64_t> ids(40'000);
  std::iota(ids.rbegin(), ids.rend(), 1);
  const int64_t ann = projected_person("Ann");
  const int64_t bob = projected_person("Bob");
  const int64_t cy = projected_person("Cy");
  run(db_, "UPDATE people SET updated_at = 200 WHERE display_name = 'Bob'");
  clear_journal();
  ids.push_back(cy);

  EXPECT_EQ(ids_of(hydrate(ids, true)), (std::vector<int64_t>{ann, cy}));
  EXPECT_EQ(marks(bob), "1 at source_changed 100");
}

TEST_F(HydrationTest, AStoredRowThatDoesNotParseFailsTheWholeCall) {
  const int64_t ann = projected_person("Ann");
  const int64_t broken = stored("person", SourceRef::of(SourceRef::Person, 77), 100);
  run(db_, "UPDATE search_documents SET source_id = '1x' WHERE id = ?1", broken);
  const auto documents = hydrate_documents_in(db_, std::vector<int64_t>{ann, broken}, true);
  ASSERT_FALSE(documents) << "no partial answer";
  EXPECT_EQ(documents.error().debug_string(), "InvalidDocument(source_id)");
}

TEST_F(HydrationTest, MarkingIsBestEffortAndNoIdsTouchNothing) {
  const int64_t ann = projected_person("Ann");
  const int64_t bob = projected_person("Bob");
  run(db_, "DELETE FROM people WHERE display_name = 'Bob'");
  clear_journal();

  // A read connection cannot mark; the stale document is left out all the same.
  sqlite::Connection reader = *sqlite::Connection::open(memory_.path(), sqlite::kOpenReadOnly);
  ASSERT_TRUE(apply_key(reader, ombrix_memory::testing::test_key()));
  ASSERT_TRUE(apply_pragmas(reader, false));
  EXPECT_EQ(ids_of(hydrate({ann, bob}, true, &reader)), std::vector<int64_t>{ann});
  EXPECT_EQ(marks(bob), "0 none");

  reader.set_progress_handler(1, [] { return true; });
  EXPECT_EQ(hydrate({}, true, &reader).size(), 0U) << "answered without a statement";
}

}  // namespace
}  // namespace ombrix_memory::search_documents
