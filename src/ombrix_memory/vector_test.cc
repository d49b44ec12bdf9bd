#include "ombrix_memory/vector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "ombrix_memory/document_vector.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/sql.h"
#include "ombrix_memory/testing/temp_dir.h"
#include "ombrix_memory/testing/vector_memory.h"
#include "ombrix_memory/testing/vectors.h"

namespace ombrix_memory {
namespace {

using ::testing::ElementsAre;
using vector::VectorHit;

TEST(VectorExtension, RegistersOnceAndServesVec0OnEveryLaterConnection) {
  std::vector<std::jthread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([] { vector::register_extension(); });
  threads.clear();
  vector::register_extension();

  testing::TempDir dir;
  for (const char* name : {"a.db", "b.db"}) {
    sqlite::Connection connection = testing::open_encrypted(dir / name);
    ASSERT_TRUE(connection.execute_batch(
        "CREATE VIRTUAL TABLE v USING vec0(embedding float[2]);"
        "INSERT INTO v (rowid, embedding) VALUES (1, '[0, 0]'), (2, '[1, 1]');"));
    auto nearest = connection.query_row(
        "SELECT rowid FROM v WHERE embedding MATCH '[0.9, 0.9]' ORDER BY distance LIMIT 1",
        [](const sqlite::Statement& row) { return row.column_int64(0); });
    EXPECT_EQ(nearest.value_or(0), 2) << name;
  }
}

TEST(VectorBlob, IsLittleEndianSinglePrecisionWithoutHeader) {
  EXPECT_THAT(vector::to_blob(std::vector<float>{1.0f, -2.5f}),
              ElementsAre(0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x20, 0xc0));
  EXPECT_TRUE(vector::to_blob({}).empty());
  EXPECT_EQ(vector::to_blob(testing::unit_vector(1)).size(), 1'536u);
}

// A vector whose first element is `x` and every other 0: its distance to the
// zero vector is |x|, which makes expected answers easy to read.
std::vector<float> along_first_axis(float x) {
  std::vector<float> vector(testing::kDimensions, 0.0f);
  vector[0] = x;
  return vector;
}

class WarmLayerTest : public testing::VectorMemoryTest {
 protected:

  const std::vector<float> origin_ = along_first_axis(0.0f);
};

TEST_F(WarmLayerTest, GetReadsTheStoredVectorBackOrNothing) {
  const std::vector<float> stored = testing::unit_vector(7);
  const int64_t event = add_event(1'000, stored);
  EXPECT_EQ(vector::get(db_, event), stored);

  const int64_t without_vector = *testing::insert_event(db_, 2'000);
  EXPECT_EQ(vector::get(db_, without_vector), std::nullopt);
  EXPECT_EQ(vector::get(db_, 999), std::nullopt);

  testing::run_batch(db_, "DROP TABLE event_vec");
  EXPECT_EQ(vector::get(db_, event), std::nullopt) << "an unreadable table reads as no vector";
}

TEST_F(WarmLayerTest, GetIgnoresTheBytesOfATrailingPartialElement) {
  // sqlite-vec refuses such a blob, so a plain table stands in for the layer.
  testing::run_batch(db_, "DROP TABLE event_vec; CREATE TABLE event_vec (rowid INTEGER PRIMARY KEY, embedding BLOB)");
  std::vector<uint8_t> blob = vector::to_blob(testing::unit_vector(3));
  blob.push_back(0x7f);
  testing::run(db_, "INSERT INTO event_vec (rowid, embedding) VALUES (1, ?1)", sqlite::Blob(blob));

  const auto read = vector::get(db_, 1);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->size(), 384u);
  EXPECT_EQ(*read, testing::unit_vector(3));
}

TEST_F(WarmLayerTest, NearestComeFirstWithTheirEuclideanDistances) {
  for (const float x : {4.0f, -1.0f, 3.0f, 2.0f}) add_event(1'000, along_first_axis(x));

  auto hits = vector::knn_scored(db_, origin_, 3);
  ASSERT_TRUE(hits) << hits.error().to_string();
  EXPECT_THAT(*hits, ElementsAre(VectorHit{2, 1.0f}, VectorHit{4, 2.0f}, VectorHit{3, 3.0f}));

  auto none = vector::knn_scored(db_, origin_, 0);
  ASSERT_TRUE(none) << none.error().to_string();
  EXPECT_TRUE(none->empty());
}

TEST_F(WarmLayerTest, RangeIsClosedBelowAndOpenAbove) {
  add_event(999, along_first_axis(1.0f));
  const int64_t at_start = add_event(1'000, along_first_axis(2.0f));
  const int64_t inside = add_event(1'500, along_first_axis(3.0f));
  add_event(2'000, along_first_axis(0.5f));

  auto hits = vector::knn_range_scored(db_, origin_, 1'000, 2'000, 10);
  ASSERT_TRUE(hits) << hits.error().to_string();
  EXPECT_THAT(*hits, ElementsAre(VectorHit{at_start, 2.0f}, VectorHit{inside, 3.0f}));

  auto empty_window = vector::knn_range_scored(db_, origin_, 2'000, 1'000, 10);
  ASSERT_TRUE(empty_window) << empty_window.error().to_string();
  EXPECT_TRUE(empty_window->empty());
}

// sqlite-vec fails any query that asks for more than 4,096 neighbours.
TEST_F(WarmLayerTest, AnyKAboveTheExtensionsLimitIsLoweredToIt) {
  ASSERT_TRUE(db_.execute_batch("BEGIN"));
  for (int i = 0; i < 4'100; ++i) add_event(1'000 + i, testing::unit_vector(static_cast<uint64_t>(i)));
  ASSERT_TRUE(db_.execute_batch("COMMIT"));
  const std::vector<float> query = testing::unit_vector(99'999);

  for (const size_t k : {size_t{4'097}, size_t{1} << 40, std::numeric_limits<size_t>::max()}) {
    auto all = vector::knn_scored(db_, query, k);
    ASSERT_TRUE(all) << k << ": " << all.error().to_string();
    EXPECT_EQ(all->size(), vector::kMaxNeighbours) << k;

    auto ranged = vector::knn_range_scored(db_, query, 0, 1'000'000, k);
    ASSERT_TRUE(ranged) << k << ": " << ranged.error().to_string();
    EXPECT_EQ(ranged->size(), vector::kMaxNeighbours) << k;
    EXPECT_EQ(*ranged, *all) << k;

    auto documents = document_vector::knn_filtered_scored(db_, query, std::nullopt, std::nullopt, 0, k);
    EXPECT_TRUE(documents) << k << ": " << documents.error().to_string();
  }
}

// Refusals are the same for the three queries: a query of the wrong length by
// the extension, and one that is not finite before it reaches it, since every
// distance to it would be NaN or infinite and the order meaningless.
TEST_F(WarmLayerTest, QueriesOfTheWrongLengthOrNotFiniteAreRefused) {
  add_event(1'000, along_first_axis(1.0f));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  struct Case {
    std::string name;
    std::vector<float> query;
  };
  const std::vector<Case> cases = {
      {"empty", {}},
      {"383 elements", std::vector<float>(383, 0.1f)},
      {"385 elements", std::vector<float>(385, 0.1f)},
      {"NaN element", [&] { auto v = along_first_axis(1.0f); v[200] = nan; return v; }()},
      {"infinite element", along_first_axis(infinity)},
      {"negative infinite element", along_first_axis(-infinity)},
  };
  using Query = std::function<std::expected<std::vector<VectorHit>, sqlite::SqliteError>(std::span<const float>)>;
  const std::vector<std::pair<std::string, Query>> queries = {
      {"knn_scored", [&](std::span<const float> q) { return vector::knn_scored(db_, q, 5); }},
      {"knn_range_scored", [&](std::span<const float> q) { return vector::knn_range_scored(db_, q, 0, 5'000, 5); }},
      {"knn_filtered_scored",
       [&](std::span<const float> q) {
         return document_vector::knn_filtered_scored(db_, q, std::nullopt, std::nullopt, 0, 5);
       }},
  };
  for (const auto& [query_name, query] : queries) {
    for (const Case& c : cases) EXPECT_FALSE(query(c.query)) << query_name << ", " << c.name;
    EXPECT_TRUE(query(origin_)) << query_name;
  }
}

}  // namespace
}  // namespace ombrix_memory
