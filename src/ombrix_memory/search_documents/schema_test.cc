#include "ombrix_memory/search_documents/schema.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ombrix_memory/search_documents/rebuild.h"
#include "ombrix_memory/testing/state_rows.h"

namespace ombrix_memory::search_documents {
namespace {

using ombrix_memory::testing::column_texts;
using ombrix_memory::testing::run_batch;
using ombrix_memory::testing::scalar_int;

class ProjectionSchemaTest : public ombrix_memory::testing::StateMemoryTest {
 protected:
  // Every schema object as the database records it.
  std::vector<std::string> schema() {
    return column_texts(db_, "SELECT type || ' ' || name || ' ' || COALESCE(sql, '') FROM sqlite_master ORDER BY name");
  }

  void ensure() {
    auto done = ensure_projection_schema(db_);
    ASSERT_TRUE(done) << done.error().debug_string();
  }

  int64_t found(std::string_view word) {
    return scalar_int(db_, "SELECT count(*) FROM search_documents_fts WHERE search_documents_fts MATCH ?1", word);
  }
};

TEST_F(ProjectionSchemaTest, LeavesAWholeProjectionAsItIs) {
  const std::vector<std::string> migrated = schema();
  ensure();
  EXPECT_EQ(schema(), migrated);
}

TEST_F(ProjectionSchemaTest, RecreatesWhatWasLostAndReindexesTheDocuments) {
  for (const char* name : {"Annabel", "Roberto"}) {
    const int64_t person = add_person(name);
    link("people", person, add_event(std::string(name) + " called"));
    ASSERT_TRUE(rebuild_source_in(db_, SourceRef::of(SourceRef::Person, person), 1));
  }
  run_batch(db_, "UPDATE search_document_backfill_state SET last_source_rowid = 2 WHERE source_table = 'people';");
  const std::vector<std::string> migrated = schema();
  const std::vector<std::string> cursors = column_texts(
      db_, "SELECT source_table || ' ' || last_source_rowid FROM search_document_backfill_state ORDER BY 1");

  for (const char* lost :
       {"DROP TABLE search_documents_fts", "DROP TABLE search_document_provenance", "DROP TRIGGER search_doc_people_bu",
        "DROP INDEX idx_search_documents_ready", "DROP INDEX idx_search_document_provenance_owner",
        "DELETE FROM search_document_backfill_state WHERE source_table = 'lessons'"}) {
    run_batch(db_, lost);
    ensure();
    EXPECT_EQ(schema(), migrated) << lost;
    EXPECT_EQ(column_texts(db_,
                           "SELECT source_table || ' ' || last_source_rowid FROM search_document_backfill_state "
                           "ORDER BY 1"),
              cursors)
        << lost;
    EXPECT_EQ(found("Annabel"), 1) << lost << ": the documents that outlived their index are found again";
  }
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM search_documents_fts_config WHERE k = 'pgsz' AND v = 3960"), 1);

  run_batch(db_, "UPDATE people SET display_name = 'Annie', updated_at = 200 WHERE display_name = 'Annabel';");
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM search_document_invalidations WHERE source_table = 'people'"), 1)
      << "the recreated trigger journals again";
}

}  // namespace
}  // namespace ombrix_memory::search_documents
