#include "ombrix_memory/search/filtering/counts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ombrix_memory::search::filtering {
namespace {

TEST(ParseNumber, DigitsAndKanji) {
  const struct {
    std::u32string run;
    std::optional<int64_t> expected;
  } cases[] = {
      {U"", std::nullopt},   {U"7", 7},     {U"0", 0},          {U"9999", 9999},     {U"12345", std::nullopt},
      {U"十", 10},           {U"三", 3},    {U"十三", 13},      {U"二十", 20},       {U"九十九", 99},
      {U"十十", std::nullopt}, {U"3十", std::nullopt}, {U"二十十", std::nullopt}, {U"一二三四", std::nullopt},
      {U"二三", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_number(c.run), c.expected);
}

}  // namespace
}  // namespace ombrix_memory::search::filtering
