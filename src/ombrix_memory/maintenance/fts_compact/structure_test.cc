#include "ombrix_memory/maintenance/fts_compact/structure.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ombrix_memory/maintenance/fts_compact/test_structure.h"

namespace ombrix_memory::maintenance::fts_compact {
namespace {

using testing::encode;
using testing::put_varint;
using testing::segment;

TEST(FtsStructureVarint, ReadsSqliteVarintsAndNothingPastTheEnd) {
  struct Case {
    std::vector<uint8_t> bytes;
    size_t position;
    std::optional<Varint> read;
  };
  const Case cases[] = {
      {{0x00}, 0, Varint{0, 1}},
      {{0x7f}, 0, Varint{127, 1}},
      {{0x81, 0x00}, 0, Varint{128, 2}},
      {{0x05, 0x82, 0x01}, 1, Varint{257, 3}},
      // The ninth byte gives all eight of its bits.
      {std::vector<uint8_t>(9, 0xff), 0, Varint{std::numeric_limits<uint64_t>::max(), 9}},
      {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, 0, Varint{1, 9}},
      {{0x81}, 0, std::nullopt},
      {{0x01}, 1, std::nullopt},
      {{}, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(varint(c.bytes, c.position), c.read);
  }
  for (uint64_t value : {uint64_t{0}, uint64_t{240}, uint64_t{1} << 32, (uint64_t{1} << 56) - 1, uint64_t{1} << 56,
                         std::numeric_limits<uint64_t>::max()}) {
    std::vector<uint8_t> bytes;
    put_varint(bytes, value);
    EXPECT_EQ(varint(bytes, 0), (Varint{value, bytes.size()})) << value;
  }
}

TEST(FtsStructure, DecodesLevelsSegmentsAndTheMergeUnderWay) {
  const Structure written{.levels = {Level{{segment(3, 2), segment(4, 1), Segment{5, 7, 9}}, 2}, Level{}, Level{{segment(1, 40)}, 0}},
                          .write_counter = 1ull << 40};

  const auto read = Structure::decode(encode(written));

  ASSERT_TRUE(read);
  EXPECT_EQ(*read, written);
  EXPECT_EQ(read->segment_count(), 4u);
  EXPECT_EQ(read->leaf_pages(), 46u);
  EXPECT_EQ(read->pages_outside_largest(), 6u);
  EXPECT_TRUE(read->merge_in_progress());
}

TEST(FtsStructure, RefusesRecordsThatBreakTheLayout) {
  const std::vector<uint8_t> two_segments = encode(Structure{.levels = {Level{{segment(1, 5), segment(2, 5)}, 0}}});
  auto with = [](std::vector<uint8_t> bytes, uint8_t extra) {
    bytes.push_back(extra);
    return bytes;
  };
  std::vector<Level> too_many_levels(65);
  Level crowded;
  for (uint32_t id = 1; id <= 2'001; ++id) crowded.segments.push_back(segment(id, 1));

  struct Case {
    std::string name;
    std::vector<uint8_t> record;
  };
  const Case cases[] = {
      {"shorter than the cookie", {0, 0, 0}},
      {"the cookie alone", {0, 0, 0, 1}},
      {"bytes after the last segment", with(two_segments, 0)},
      {"declares 3 segments and lists 2", encode(Structure{.levels = {Level{{segment(1, 5), segment(2, 5)}, 0}}}, 3)},
      {"declares 1 segment and lists 2", encode(Structure{.levels = {Level{{segment(1, 5), segment(2, 5)}, 0}}}, 1)},
      {"65 levels", encode(Structure{.levels = too_many_levels})},
      {"2,001 segments", encode(Structure{.levels = {crowded}})},
      {"a merge of more segments than the level has", encode(Structure{.levels = {Level{{segment(1, 5)}, 2}}})},
      {"a segment ending before it starts", encode(Structure{.levels = {Level{{Segment{1, 5, 4}}, 0}}})},
      {"ends inside a segment", std::vector<uint8_t>(two_segments.begin(), two_segments.end() - 1)},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Structure::decode(c.record)) << c.name;
  }

  std::vector<uint8_t> wide_page = {0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1};
  EXPECT_TRUE(Structure::decode(wide_page));
  wide_page.resize(wide_page.size() - 1);
  put_varint(wide_page, uint64_t{1} << 32);
  EXPECT_FALSE(Structure::decode(wide_page)) << "a leaf page number of 2^32";
}

TEST(FtsStructure, TheLargestSegmentIsTheLastOfTheLargestInRecordOrder) {
  const Structure structure{.levels = {Level{{segment(1, 4), segment(2, 9)}, 0}, Level{{segment(3, 9), segment(4, 1)}, 0}}};

  ASSERT_NE(structure.largest_segment(), nullptr);
  EXPECT_EQ(structure.largest_segment()->id, 3u);
  EXPECT_EQ(structure.pages_outside_largest(), 14u);
  EXPECT_FALSE(structure.merge_in_progress());

  const Structure empty{.levels = {Level{}}};
  EXPECT_EQ(empty.largest_segment(), nullptr);
  EXPECT_EQ(empty.pages_outside_largest(), 0u);
}

}  // namespace
}  // namespace ombrix_memory::maintenance::fts_compact
