#include "ombrix_memory/cold.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "ombrix_memory/sqlite/row_columns.h"
#include "ombrix_memory/testing/sql.h"
#include "ombrix_memory/testing/vector_memory.h"
#include "ombrix_memory/testing/vectors.h"
#include "ombrix_memory/vector.h"

namespace ombrix_memory {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

struct ColdRow {
  int64_t partition;
  double scale;
  int64_t dim;
  std::vector<int8_t> codes;
};

class ColdLayerTest : public testing::VectorMemoryTest {
 protected:

  std::optional<ColdRow> cold_row(int64_t event_id) {
    auto row = db_.query_optional_row(
        "SELECT partition, scale, dim, codes FROM cold_embeddings WHERE event_id = ?1",
        [](const sqlite::Statement& row) -> std::expected<ColdRow, sqlite::SqliteError> {
          sqlite::RowColumns columns(row);
          ColdRow cold{columns.integer(0), columns.real(1), columns.integer(2), {}};
          auto bytes = row.column_blob(3);
          if (!bytes) return std::unexpected(bytes.error());
          for (const uint8_t byte : *bytes) cold.codes.push_back(static_cast<int8_t>(byte));
          return columns.checked(std::move(cold));
        },
        event_id);
    EXPECT_TRUE(row) << row.error().to_string();
    return row.value_or(std::nullopt);
  }

  bool is_warm(int64_t event_id) {
    return testing::scalar_int(db_, "SELECT count(*) FROM event_vec WHERE rowid = ?1", event_id) == 1;
  }

  size_t demote_older_than(int64_t cutoff) {
    auto demoted = cold::demote_older_than(db_, cutoff);
    EXPECT_TRUE(demoted) << demoted.error().to_string();
    return demoted.value_or(0);
  }
};

// 384 elements, all 0 except those given as (index, value).
std::vector<float> with(std::vector<std::pair<size_t, float>> elements) {
  std::vector<float> vector(testing::kDimensions, 0.0f);
  for (const auto& [index, value] : elements) vector[index] = value;
  return vector;
}

TEST_F(ColdLayerTest, QuantisesToCodesOfOneScalePerVector) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  struct Case {
    std::string name;
    std::vector<float> vector;
    double scale;
    std::vector<std::pair<size_t, int8_t>> codes;  // (index, code); every other code is 0
  };
  const std::vector<Case> cases = {
      {"halves round away from zero", with({{0, 127.0f}, {1, 2.5f}, {2, -2.5f}, {3, 0.4f}, {4, -0.6f}}), 1.0,
       {{0, 127}, {1, 3}, {2, -3}, {4, -1}}},
      {"minus the largest magnitude is -127, never -128", with({{0, -0.5f}, {1, 0.3f}, {2, 0.001f}}),
       static_cast<double>(0.5f / 127.0f), {{0, -127}, {1, 76}}},
      {"all zero", with({}), 0.0, {}},
      {"an infinite element zeroes the vector", with({{0, 1.0f}, {1, infinity}}), 0.0, {}},
      {"a negative infinite one too", with({{0, 1.0f}, {1, -infinity}}), 0.0, {}},
      {"NaN counts as 0 and sets no scale", with({{0, nan}, {1, -254.0f}, {2, 1.0f}}), 2.0,
       {{1, -127}, {2, 1}}},  // 1/2 is a half: away from zero
  };
  for (const Case& c : cases) {
    const int64_t event = add_event(1'000, c.vector);
    auto demoted = cold::demote(db_, event, 1'000);
    ASSERT_TRUE(demoted) << c.name << ": " << demoted.error().to_string();
    EXPECT_TRUE(*demoted) << c.name;
    EXPECT_FALSE(is_warm(event)) << c.name;

    const auto row = cold_row(event);
    ASSERT_TRUE(row) << c.name;
    EXPECT_EQ(row->scale, c.scale) << c.name;
    EXPECT_EQ(row->dim, 384) << c.name;
    std::vector<int8_t> expected(testing::kDimensions, 0);
    for (const auto& [index, code] : c.codes) expected[index] = code;
    EXPECT_EQ(row->codes, expected) << c.name;
  }
}

TEST_F(ColdLayerTest, PartitionsAreThirtyDayPeriodsRoundedDown) {
  const std::vector<std::pair<int64_t, int64_t>> cases = {
      {-1, -1},
      {-2'592'000'000, -1},
      {-2'592'000'001, -2},
      {0, 0},
      {2'591'999'999, 0},
      {2'592'000'000, 1},
      {1'767'225'600'000, 681},  // 2026-01-01
  };
  for (const auto& [ts, partition] : cases) {
    EXPECT_EQ(cold::partition_of(ts), partition) << ts;
    const int64_t event = add_event(ts, testing::unit_vector(static_cast<uint64_t>(ts)));
    ASSERT_TRUE(cold::demote(db_, event, ts).value_or(false)) << ts;
    const auto row = cold_row(event);
    ASSERT_TRUE(row) << ts;
    EXPECT_EQ(row->partition, partition) << ts;
  }
}

TEST_F(ColdLayerTest, DemotingAgainReplacesTheColdRow) {
  const int64_t event = add_event(1'000, with({{0, 1.0f}}));
  ASSERT_TRUE(cold::demote(db_, event, 1'000).value_or(false));
  ASSERT_TRUE(testing::insert_warm(db_, event, with({{5, -2.0f}})));

  ASSERT_TRUE(cold::demote(db_, event, 1'000).value_or(false));
  const auto row = cold_row(event);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->codes[0], 0);
  EXPECT_EQ(row->codes[5], -127);
  EXPECT_EQ(testing::scalar_int(db_, "SELECT count(*) FROM cold_embeddings"), 1);

  auto again = cold::demote(db_, event, 1'000);
  ASSERT_TRUE(again) << again.error().to_string();
  EXPECT_FALSE(*again) << "no warm vector is left to demote";
  EXPECT_TRUE(cold_row(event)) << "and the cold row stays";
}

TEST_F(ColdLayerTest, DemotesEveryWarmVectorCapturedBeforeTheCutoff) {
  const int64_t old_one = add_event(100, testing::unit_vector(1));
  const int64_t just_before = add_event(999, testing::unit_vector(2));
  const int64_t at_cutoff = add_event(1'000, testing::unit_vector(3));
  const int64_t recent = add_event(5'000, testing::unit_vector(4));
  const int64_t without_vector = *testing::insert_event(db_, 50);

  EXPECT_EQ(demote_older_than(1'000), 2u);
  for (const int64_t event : {old_one, just_before}) {
    EXPECT_TRUE(cold_row(event)) << event;
    EXPECT_FALSE(is_warm(event)) << event;
  }
  for (const int64_t event : {at_cutoff, recent}) {
    EXPECT_FALSE(cold_row(event)) << event;
    EXPECT_TRUE(is_warm(event)) << event;
  }
  EXPECT_FALSE(cold_row(without_vector));
  EXPECT_EQ(demote_older_than(1'000), 0u) << "nothing warm is left before the cutoff";
}

TEST_F(ColdLayerTest, AWarmVectorGoneBeforeItsTurnIsSkippedAndNotCounted) {
  const int64_t first = add_event(100, testing::unit_vector(1));
  const int64_t second = add_event(200, testing::unit_vector(2));
  const int64_t third = add_event(300, testing::unit_vector(3));
  // Demoting the first removes the second's warm row after the list was read.
  testing::run_batch(db_, "CREATE TEMP TRIGGER vanish AFTER INSERT ON main.cold_embeddings WHEN new.event_id = " +
                              std::to_string(first) + " BEGIN DELETE FROM event_vec WHERE rowid = " +
                              std::to_string(second) + "; END");

  EXPECT_EQ(demote_older_than(1'000), 2u);
  EXPECT_TRUE(cold_row(first));
  EXPECT_FALSE(cold_row(second));
  EXPECT_TRUE(cold_row(third));
}

TEST_F(ColdLayerTest, TheFirstFailureStopsTheRunAndUndoesOnlyItsOwnEvent) {
  const int64_t first = add_event(100, testing::unit_vector(1));
  const int64_t refused = add_event(200, testing::unit_vector(2));
  const int64_t third = add_event(300, testing::unit_vector(3));
  testing::run_batch(db_, "CREATE TEMP TRIGGER refuse BEFORE INSERT ON main.cold_embeddings WHEN new.event_id = " +
                              std::to_string(refused) + " BEGIN SELECT RAISE(ABORT, 'refused'); END");

  auto demoted = cold::demote_older_than(db_, 1'000);
  ASSERT_FALSE(demoted);
  EXPECT_THAT(demoted.error().message(), ::testing::HasSubstr("refused"));
  EXPECT_TRUE(cold_row(first)) << "without a transaction of the caller's, earlier demotions stay";
  EXPECT_TRUE(is_warm(refused));
  EXPECT_TRUE(is_warm(third));
  EXPECT_FALSE(cold_row(third));
}

TEST_F(ColdLayerTest, AFailedWarmDeleteTakesTheColdRowBackWithIt) {
  // A plain table stands in for the layer, so its delete can be made to fail.
  testing::run_batch(db_,
                     "DROP TABLE event_vec; CREATE TABLE event_vec (rowid INTEGER PRIMARY KEY, embedding BLOB);"
                     "CREATE TRIGGER keep BEFORE DELETE ON event_vec BEGIN SELECT RAISE(ABORT, 'kept'); END;");
  const int64_t event = add_event(100, testing::unit_vector(1));

  ASSERT_TRUE(db_.execute_batch("BEGIN"));
  EXPECT_FALSE(cold::demote(db_, event, 100));
  EXPECT_FALSE(cold_row(event)) << "the cold row is undone inside the caller's transaction";
  EXPECT_FALSE(db_.is_autocommit()) << "and the caller's transaction is still open";
  ASSERT_TRUE(db_.execute_batch("COMMIT"));
  EXPECT_TRUE(is_warm(event));
}

TEST_F(ColdLayerTest, AnEmptyWarmVectorIsNotDemoted) {
  testing::run_batch(db_, "DROP TABLE event_vec; CREATE TABLE event_vec (rowid INTEGER PRIMARY KEY, embedding BLOB)");
  const int64_t event = *testing::insert_event(db_, 100);
  testing::run(db_, "INSERT INTO event_vec (rowid, embedding) VALUES (?1, x'')", event);

  auto demoted = cold::demote(db_, event, 100);
  ASSERT_TRUE(demoted) << demoted.error().to_string();
  EXPECT_FALSE(*demoted);
  EXPECT_TRUE(is_warm(event));
  EXPECT_FALSE(cold_row(event));
}

// Demotion must not lose an event to semantic recall: whatever the warm layer
// found for a question, the cold layer still finds once it has moved there.
// The vectors come in tight groups of five near-duplicates, so the codes must
// keep fine differences, and span four partitions.
TEST_F(ColdLayerTest, AVectorFoundWarmIsStillFoundAfterDemotion) {
  constexpr int kGroups = 40, kMembers = 5;
  constexpr size_t kTop = kMembers;
  constexpr int64_t kDay = 86'400'000;
  std::vector<int64_t> events, times;
  std::vector<std::vector<float>> stored;
  ASSERT_TRUE(db_.execute_batch("BEGIN"));
  for (int group = 0; group < kGroups; ++group) {
    const std::vector<float> centre = testing::unit_vector(static_cast<uint64_t>(group));
    for (int member = 0; member < kMembers; ++member) {
      stored.push_back(testing::nudged(centre, static_cast<uint64_t>(1'000 + group * kMembers + member), 0.05f));
      times.push_back((group * kMembers + member) * kDay / 2);
      events.push_back(add_event(times.back(), stored.back()));
    }
  }
  ASSERT_TRUE(db_.execute_batch("COMMIT"));

  std::vector<std::vector<float>> questions;
  for (size_t i = 0; i < stored.size(); ++i) questions.push_back(testing::nudged(stored[i], 50'000 + i, 0.02f));
  for (size_t i = 0; i < stored.size(); ++i) {
    auto warm = vector::knn_scored(db_, questions[i], kTop);
    ASSERT_TRUE(warm) << warm.error().to_string();
    ASSERT_THAT(*warm, Contains(::testing::Field(&vector::VectorHit::rowid, events[i]))) << "question " << i;
  }

  EXPECT_EQ(demote_older_than(std::numeric_limits<int64_t>::max()), stored.size());
  EXPECT_EQ(testing::scalar_int(db_, "SELECT count(DISTINCT partition) FROM cold_embeddings"), 4);
  for (size_t i = 0; i < stored.size(); ++i) {
    auto cold = testing::cold_nearest(db_, questions[i], kTop, std::nullopt);
    ASSERT_TRUE(cold) << cold.error().to_string();
    EXPECT_THAT(*cold, Contains(::testing::Field(&testing::ColdHit::event_id, events[i]))) << "question " << i;
    auto in_its_partition = testing::cold_nearest(db_, questions[i], 1, cold::partition_of(times[i]));
    ASSERT_TRUE(in_its_partition) << in_its_partition.error().to_string();
    EXPECT_THAT(*in_its_partition, ElementsAre(::testing::Field(&testing::ColdHit::event_id, events[i])))
        << "question " << i;
  }
}

}  // namespace
}  // namespace ombrix_memory
