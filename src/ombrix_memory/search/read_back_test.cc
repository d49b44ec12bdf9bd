// Reading rows back by id, on a real encrypted memory.
#include "ombrix_memory/search/read_back.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <numeric>
#include <vector>

#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::search {
namespace {

using testing::run;

constexpr std::string_view kSelect = "SELECT id FROM event_log WHERE id IN";

class ReadBack : public testing::MigratedMemoryTest {
 protected:
  // Events 1 to `count`.
  void add_events(int64_t count) {
    run(db_,
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
        "INSERT INTO event_log (id, ts, source, kind, content, content_hash, last_seen_at) "
        "SELECT i, i, 'capture', 'text', 'text ' || i, '0123456789abcdef', i FROM n",
        count);
  }

  struct Read {
    std::vector<int64_t> ids;
    bool complete = false;
    int chunks = 0;
  };

  // Reads `ids` back, stopping before chunk number `stop_before` (counting from 1) when given.
  Read read(const std::vector<int64_t>& ids, int stop_before = 0) {
    Read out;
    auto complete = read_back(
        db_, kSelect, ids,
        [&]() -> std::expected<bool, sqlite::SqliteError> { return ++out.chunks != stop_before; },
        [&](const sqlite::Statement& row) -> std::expected<void, sqlite::SqliteError> {
          out.ids.push_back(OMBRIX_TRY(row.column_int64(0)));
          return {};
        });
    EXPECT_TRUE(complete) << complete.error().to_string();
    out.complete = complete.value_or(false);
    return out;
  }
};

TEST_F(ReadBack, ReadsEveryExistingRowChunkByChunk) {
  add_events(400);
  std::vector<int64_t> ids(250);
  std::iota(ids.rbegin(), ids.rend(), 101);  // 350 down to 101
  ids.push_back(9'999);                      // no such row
  const Read all = read(ids);
  EXPECT_TRUE(all.complete);
  EXPECT_EQ(all.chunks, 3);
  // Chunk by chunk in the order given; within a chunk in the statement's order.
  ASSERT_EQ(all.ids.size(), 250u);
  const auto chunk = [&](size_t first, size_t count) {
    std::vector<int64_t> read_ids(all.ids.begin() + static_cast<std::ptrdiff_t>(first),
                                  all.ids.begin() + static_cast<std::ptrdiff_t>(first + count));
    std::ranges::sort(read_ids);
    return read_ids;
  };
  const auto range = [](int64_t from, int64_t to) {
    std::vector<int64_t> out(static_cast<size_t>(to - from + 1));
    std::iota(out.begin(), out.end(), from);
    return out;
  };
  EXPECT_EQ(chunk(0, 100), range(251, 350));
  EXPECT_EQ(chunk(100, 100), range(151, 250));
  EXPECT_EQ(chunk(200, 50), range(101, 150));
}

// A short chunk takes a statement with places to spare, which a chunk
// before may have filled: the places it leaves must find nothing.
TEST_F(ReadBack, AShortChunkReadsOnlyItsOwnIds) {
  add_events(300);
  for (const size_t count : {1, 9, 10, 11, 24, 26, 49, 51, 99, 100, 101, 110, 125, 150, 199, 201}) {
    std::vector<int64_t> ids(count);
    std::iota(ids.begin(), ids.end(), 1);
    std::vector<int64_t> found = read(ids).ids;
    std::ranges::sort(found);
    EXPECT_EQ(found, ids) << count;
  }
  EXPECT_EQ(read({7}).ids, (std::vector<int64_t>{7}));
  EXPECT_EQ(read({250, 9'999}).ids, (std::vector<int64_t>{250}));
}

TEST_F(ReadBack, StopsBeforeTheChunkGoOnRefuses) {
  add_events(300);
  std::vector<int64_t> ids(300);
  std::iota(ids.begin(), ids.end(), 1);
  const Read stopped = read(ids, 3);
  EXPECT_FALSE(stopped.complete);
  EXPECT_EQ(stopped.ids.size(), 200u);
  EXPECT_FALSE(read(ids, 1).complete);
  EXPECT_TRUE(read(ids, 1).ids.empty());
  EXPECT_TRUE(read(ids, 4).complete);  // asked only before the three chunks there are
}

TEST_F(ReadBack, NoIdsReadsNothing) {
  const Read none = read({});
  EXPECT_TRUE(none.complete);
  EXPECT_TRUE(none.ids.empty());
  EXPECT_EQ(none.chunks, 0);
}

// A few statements serve every chunk size, so searches of any size keep at
// most four entries in the connection's statement cache.
TEST_F(ReadBack, ChunksOfEverySizeShareFourCachedStatements) {
  add_events(10);
  const size_t before = db_.cached_statement_count();
  for (size_t count = 1; count <= kIdsPerReadBack; ++count) {
    std::vector<int64_t> ids(count);
    std::iota(ids.begin(), ids.end(), 1);
    (void)read(ids);
  }
  EXPECT_EQ(db_.cached_statement_count(), before + 4);
}

TEST_F(ReadBack, ErrorsOfTheCallbacksEndTheRead) {
  add_events(150);
  std::vector<int64_t> ids(150);
  std::iota(ids.begin(), ids.end(), 1);
  int rows = 0;
  auto failed = read_back(
      db_, kSelect, ids, []() -> std::expected<bool, sqlite::SqliteError> { return true; },
      [&](const sqlite::Statement&) -> std::expected<void, sqlite::SqliteError> {
        if (++rows == 5) return std::unexpected(sqlite::SqliteError::failure(9, "stop"));
        return {};
      });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "stop");
  EXPECT_EQ(rows, 5);
  auto refused = read_back(
      db_, kSelect, ids,
      []() -> std::expected<bool, sqlite::SqliteError> {
        return std::unexpected(sqlite::SqliteError::failure(9, "cancelled"));
      },
      [](const sqlite::Statement&) -> std::expected<void, sqlite::SqliteError> { return {}; });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "cancelled");
}

}  // namespace
}  // namespace ombrix_memory::search
