#include "ombrix_memory/search/filtering/screen_cues.h"

#include <gtest/gtest.h>

#include "ombrix_memory/search/filtering/test_instants.h"

namespace ombrix_memory::search::filtering {
namespace {

using test_instants::kNow;
using test_instants::kTokyoOffsetSecs;
using test_instants::T;
using test_instants::Y;

TEST(VisualRecall, ScreenCuesAndScreenWordsWithATime) {
  EXPECT_TRUE(query_wants_visual_recall("What was on my screen", kNow, Y, T, kTokyoOffsetSecs));
  EXPECT_TRUE(query_wants_visual_recall("show me the app I used yesterday", kNow, Y, T, kTokyoOffsetSecs));
  EXPECT_FALSE(query_wants_visual_recall("show me the app", kNow, Y, T, kTokyoOffsetSecs));
  EXPECT_FALSE(query_wants_visual_recall("the apps I used yesterday", kNow, Y, T, kTokyoOffsetSecs));
  EXPECT_FALSE(query_wants_visual_recall("show me the app I used last weekend", kNow, Y, T, kTokyoOffsetSecs));
  EXPECT_TRUE(query_asks_about_screen("I was LOOKING AT a chart"));
  EXPECT_FALSE(query_asks_about_screen("onscreen"));
}

}  // namespace
}  // namespace ombrix_memory::search::filtering
