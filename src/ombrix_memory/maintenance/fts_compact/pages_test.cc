#include "ombrix_memory/maintenance/fts_compact/pages.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/free_pages.h"
#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_memory::maintenance::fts_compact {
namespace {

using ombrix_memory::testing::free_pages;
using ombrix_memory::testing::free_some_pages;
using ombrix_memory::testing::scalar_int;

class FreePages : public ombrix_memory::testing::MigratedMemoryTest {};

TEST_F(FreePages, ReportsThePagePragmas) {
  free_some_pages(db_, 20);

  auto pages = db_pages(db_);

  ASSERT_TRUE(pages) << pages.error().to_string();
  EXPECT_EQ(*pages, (DbPages{.page_size = 4'096,
                             .page_count = scalar_int(db_, "PRAGMA page_count"),
                             .freelist_count = free_pages(db_),
                             .auto_vacuum = 2}));
  EXPECT_GE(pages->freelist_count, 20);
}

TEST_F(FreePages, ReleasesAtMostTheAskedPagesAndAtLeastOne) {
  free_some_pages(db_, 40);
  const int64_t start = free_pages(db_);
  const int64_t file_pages = scalar_int(db_, "PRAGMA page_count");

  struct Case {
    int64_t asked;
    int64_t released;
  };
  for (const Case& c : {Case{0, 1}, Case{-5, 1}, Case{7, 7}}) {
    auto released = release_free_pages(db_, c.asked);
    ASSERT_TRUE(released) << released.error().to_string();
    EXPECT_EQ(*released, c.released) << c.asked;
  }
  EXPECT_EQ(free_pages(db_), start - 9);
  EXPECT_EQ(scalar_int(db_, "PRAGMA page_count"), file_pages - 9) << "the file shrank by what was released";

  auto rest = release_free_pages(db_, 1'000'000);
  ASSERT_TRUE(rest) << rest.error().to_string();
  EXPECT_EQ(*rest, start - 9);
  auto none = release_free_pages(db_, 10);
  ASSERT_TRUE(none) << none.error().to_string();
  EXPECT_EQ(*none, 0);
}

TEST(FreePagesWithoutAutoVacuum, ReleasesNothing) {
  ombrix_memory::testing::TempDir dir;
  sqlite::Connection db = ombrix_memory::testing::open_encrypted(dir / "plain.db");
  ombrix_memory::testing::run_batch(db, "PRAGMA auto_vacuum = NONE; VACUUM");
  free_some_pages(db, 10);

  auto released = release_free_pages(db, 10);

  ASSERT_TRUE(released) << released.error().to_string();
  EXPECT_EQ(*released, 0);
  auto pages = db_pages(db);
  ASSERT_TRUE(pages) << pages.error().to_string();
  EXPECT_EQ(pages->auto_vacuum, 0);
}

}  // namespace
}  // namespace ombrix_memory::maintenance::fts_compact
