#include "ombrix_memory/sqlite/blob_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "ombrix_memory/testing/plain_db.h"
#include "ombrix_memory/testing/sql.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_memory::sqlite {
namespace {

constexpr int kSqliteAbort = 4;

class BlobReaderTest : public ::testing::Test {
 protected:
  BlobReaderTest() {
    testing::run_batch(db_,
                       "CREATE TABLE t (id INTEGER PRIMARY KEY, body TEXT);"
                       "INSERT INTO t VALUES (1, 'first text'), (2, ''), (3, printf('%.*c', 100000, 'z'));");
  }
  testing::TempDir dir_;
  Connection db_ = testing::open_plain(dir_ / "blob.db");
};

TEST_F(BlobReaderTest, ReadsAStoredTextWhole) {
  struct Case {
    int64_t rowid;
    std::string text;
  };
  for (const Case& c : {Case{1, "first text"}, Case{2, ""}, Case{3, std::string(100'000, 'z')}}) {
    auto blob = BlobReader::open(db_, "main", "t", "body", c.rowid);
    ASSERT_TRUE(blob) << blob.error().to_string();
    EXPECT_EQ(blob->size(), static_cast<int64_t>(c.text.size()));
    auto read = blob->read_all();
    ASSERT_TRUE(read) << read.error().to_string();
    EXPECT_EQ(*read, c.text) << c.rowid;
  }
}

TEST_F(BlobReaderTest, AMissingRowOrColumnFailsToOpen) {
  EXPECT_FALSE(BlobReader::open(db_, "main", "t", "body", 99));
  EXPECT_FALSE(BlobReader::open(db_, "main", "t", "nothing", 1));
  EXPECT_FALSE(BlobReader::open(db_, "main", "missing", "body", 1));
}

TEST_F(BlobReaderTest, AValueChangedAfterOpeningIsNotReadShort) {
  auto blob = BlobReader::open(db_, "main", "t", "body", 3);
  ASSERT_TRUE(blob) << blob.error().to_string();
  testing::run(db_, "UPDATE t SET body = 'short' WHERE id = 3");

  auto read = blob->read_all();

  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().primary_code(), kSqliteAbort);
}

}  // namespace
}  // namespace ombrix_memory::sqlite
