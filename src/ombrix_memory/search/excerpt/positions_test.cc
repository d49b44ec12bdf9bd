#include "ombrix_memory/search/excerpt/positions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ombrix_memory::search::excerpt {
namespace {

TEST(FindAll, WholeWordsAndCjkBoundaries) {
  EXPECT_EQ(find_all(U"q3 q3x xq3 q3", U"q3", true), (std::vector<size_t>{0, 11}));
  EXPECT_EQ(find_all(U"会議q3の", U"q3", true), (std::vector<size_t>{2}));
  EXPECT_EQ(find_all(U"aaaa", U"aa", false), (std::vector<size_t>{0, 1, 2}));
  EXPECT_TRUE(find_all(U"ab", U"abc", false).empty());
  EXPECT_EQ(find_all(std::u32string(200, U'a'), U"a", false).size(), kMaxPositions);
}

TEST(Positions, TwoCharacterFormsMaySpanUpToTwoCharacters) {
  const terms::Concept cancel{.label = "取消", .grams = {"取消"}, .word = {}, .short_word = false, .cjk = true};
  EXPECT_EQ(positions(U"予約を取り消した", cancel), (std::vector<size_t>{3}));
  EXPECT_EQ(positions(U"取xyz消", cancel), (std::vector<size_t>{}));
  // Once the two characters stand side by side, only those places count.
  EXPECT_EQ(positions(U"取り消し、取消", cancel), (std::vector<size_t>{5}));
  const terms::Concept q3{.label = "Q3", .grams = {"q3"}, .word = {}, .short_word = true, .cjk = false};
  EXPECT_TRUE(positions(U"q-3 xq3", q3).empty());
}

}  // namespace
}  // namespace ombrix_memory::search::excerpt
