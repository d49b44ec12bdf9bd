#include "ombrix_memory/maintenance/fts_compact/plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ombrix_memory/maintenance/fts_compact/test_structure.h"
#include "ombrix_memory/sqlite/statement.h"
#include "ombrix_memory/testing/migrated_memory.h"

namespace ombrix_memory::maintenance::fts_compact {
namespace {

using testing::encode;
using testing::segment;

// The memory's indexes are configured with leaves of 3,960 bytes.
constexpr int64_t kPageSize = 3'960;

class PlanCompaction : public ombrix_memory::testing::MigratedMemoryTest {
 protected:
  void write_structure(const std::vector<uint8_t>& record) {
    ombrix_memory::testing::run(db_, "INSERT OR REPLACE INTO event_fts_data (id, block) VALUES (10, ?1)",
                                sqlite::Blob(record));
  }
  // Stores the first leaf of segment `id` with `bytes` bytes.
  void write_first_leaf(uint32_t id, int64_t bytes) {
    ombrix_memory::testing::run(db_, "INSERT OR REPLACE INTO event_fts_data (id, block) VALUES (?1, zeroblob(?2))",
                                (int64_t{id} << 37) + 1, bytes);
  }
};

TEST_F(PlanCompaction, DecidesFromTheShareOutsideTheLargestSegmentAndTheMergeUnderWay) {
  struct Case {
    std::string name;
    Structure structure;
    int64_t first_leaf_bytes;  // of segment 1; 0 for none stored
    TableState planned;
  };
  const Case cases[] = {
      {"no segments", Structure{}, 0, TableState{.table = "event_fts"}},
      {"one large segment with oversized leaves is left alone",
       Structure{.levels = {Level{{segment(1, 500)}, 0}}}, kPageSize * 4,
       TableState{.table = "event_fts", .segments = 1, .leaf_pages = 500}},
      {"11 of 101 pages outside the largest",
       Structure{.levels = {Level{{segment(1, 90)}, 0}, Level{{segment(2, 11)}, 0}}}, kPageSize,
       TableState{.table = "event_fts", .segments = 2, .leaf_pages = 101, .pages_outside_largest = 11, .pages_to_write = 101,
                  .next = NextStep::Begin}},
      {"exactly a tenth outside the largest",
       Structure{.levels = {Level{{segment(1, 91)}, 0}, Level{{segment(2, 9)}, 0}}}, kPageSize + 32,
       TableState{.table = "event_fts", .segments = 2, .leaf_pages = 100, .pages_outside_largest = 9}},
      {"exactly a tenth, with leaves written for a larger page",
       Structure{.levels = {Level{{segment(1, 91)}, 0}, Level{{segment(2, 9)}, 0}}}, kPageSize + 33,
       TableState{.table = "event_fts", .segments = 2, .leaf_pages = 100, .pages_outside_largest = 9, .pages_to_write = 100,
                  .next = NextStep::Begin, .oversized_leaves = true}},
      {"a merge of the first 2 of 5 segments",
       Structure{.levels = {Level{{segment(3, 4), segment(4, 6), segment(5, 100), segment(6, 100), segment(7, 100)}, 2},
                            Level{{segment(1, 1'000)}, 0}}},
       0,
       TableState{.table = "event_fts", .segments = 6, .leaf_pages = 1'310, .pages_outside_largest = 310, .pages_to_write = 10,
                  .next = NextStep::Continue, .merge_in_progress = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_structure(encode(c.structure));
    ombrix_memory::testing::run(db_, "DELETE FROM event_fts_data WHERE id > 10");
    if (c.first_leaf_bytes > 0) write_first_leaf(1, c.first_leaf_bytes);

    auto planned = plan(db_, "event_fts");

    ASSERT_TRUE(planned) << planned.error().to_string();
    EXPECT_EQ(*planned, c.planned);
  }
}

TEST_F(PlanCompaction, AMissingRecordNeedsNothingAndADamagedOneAFullMerge) {
  ombrix_memory::testing::run(db_, "DELETE FROM event_fts_data WHERE id = 10");
  auto missing = plan(db_, "event_fts");
  ASSERT_TRUE(missing) << missing.error().to_string();
  EXPECT_EQ(*missing, TableState{.table = "event_fts"});

  write_structure({0, 0, 0, 1, 3});
  auto damaged = plan(db_, "event_fts");
  ASSERT_TRUE(damaged) << damaged.error().to_string();
  EXPECT_EQ(*damaged, (TableState{.table = "event_fts", .next = NextStep::Begin, .structure_known = false}));
}

TEST_F(PlanCompaction, OnlyTheLeavesOfTheLargestSegmentAreMeasured) {
  write_structure(encode(Structure{.levels = {Level{{segment(1, 91), segment(2, 9)}, 0}}}));
  write_first_leaf(2, kPageSize * 4);
  // Leaf 33 of the largest segment lies beyond the 32 that are looked at.
  ombrix_memory::testing::run(db_, "INSERT INTO event_fts_data (id, block) VALUES (?1, zeroblob(?2))",
                              (int64_t{1} << 37) + 33, kPageSize * 4);

  auto planned = plan(db_, "event_fts");

  ASSERT_TRUE(planned) << planned.error().to_string();
  EXPECT_FALSE(planned->oversized_leaves);
  EXPECT_EQ(planned->next, NextStep::Done);
}

TEST_F(PlanCompaction, PlansEachOfTheThreeIndexesAndRefusesEveryOtherName) {
  for (std::string_view table : {"event_fts", "search_documents_fts", "knowledge_entities_fts"}) {
    auto planned = plan(db_, table);
    ASSERT_TRUE(planned) << table << ": " << planned.error().to_string();
    EXPECT_EQ(planned->table, table);
    EXPECT_TRUE(planned->structure_known) << table;
  }
  for (std::string_view table : {"", "event_grams_fts", "EVENT_FTS", "event_fts\"; DROP TABLE event_log; --"}) {
    auto refused = plan(db_, table);
    ASSERT_FALSE(refused) << table;
    ASSERT_NE(refused.error().refused(), nullptr) << table;
    EXPECT_EQ(refused.error().refused()->name, table);
    EXPECT_EQ(fault_class(refused.error()), FaultClass::Other);
  }
}

}  // namespace
}  // namespace ombrix_memory::maintenance::fts_compact
