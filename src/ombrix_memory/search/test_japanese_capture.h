#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "ombrix_memory/search/terms/normalize.h"

// Japanese captured text (testdata/search/japanese_capture.tsv) that both
// lexical searches must find exactly as a plain substring scan of the same
// texts does: every term of two characters or more finds the texts that hold
// it, compounds written with okurigana find each other, and one-character
// terms and particles find nothing.
namespace ombrix_memory::search::testing {

struct CapturedText {
  std::string title;
  std::string content;
};

// One text per fixture line: the window title, a tab, then the text.
inline std::vector<CapturedText> japanese_capture() {
  std::ifstream in(std::filesystem::path(OMBRIX_TESTDATA_DIR) / "search" / "japanese_capture.tsv");
  std::vector<CapturedText> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line.starts_with('#')) continue;
    const size_t tab = line.find('\t');
    rows.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  return rows;
}

// The texts (numbered from 1, in fixture order) whose title or text holds any of `needles`.
inline std::set<int64_t> holding(const std::vector<CapturedText>& rows, std::initializer_list<std::string_view> needles) {
  std::set<int64_t> ids;
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string title = terms::normalize(rows[i].title);
    const std::string content = terms::normalize(rows[i].content);
    for (const std::string_view needle : needles) {
      const std::string wanted = terms::normalize(needle);
      if (title.find(wanted) != std::string::npos || content.find(wanted) != std::string::npos) {
        ids.insert(static_cast<int64_t>(i) + 1);
      }
    }
  }
  return ids;
}

// The ids a search answers for `query`.
using FoundIds = std::function<std::set<int64_t>(std::string_view query)>;

// Each term of two characters or more finds exactly the texts that hold it.
inline void expect_each_term_finds_its_texts(const std::vector<CapturedText>& rows, const FoundIds& search) {
  ASSERT_GE(rows.size(), 30u);
  for (const std::string_view term :
       {"会議", "資料", "確認", "予算", "ミーティング", "データベース", "東京", "大阪", "打ち合わせ", "エラー",
        "本番環境", "見積書", "企画書", "不具合", "社会", "売上", "ログイン", "京都", "オフィス", "インフルエンサー",
        "ください", "全社会議", "営業", "デプロイ", "API", "ＡＰＩ", "json", "ＫＰＩ", "SNS", "150"}) {
    const std::set<int64_t> expected = holding(rows, {term});
    EXPECT_FALSE(expected.empty()) << term;
    EXPECT_EQ(search(term), expected) << term;
  }
}

// A compound written with okurigana and without finds both spellings.
inline void expect_okurigana_spellings_find_each_other(const std::vector<CapturedText>& rows, const FoundIds& search) {
  const std::set<int64_t> both = holding(rows, {"取消", "取り消し"});
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(search("取消"), both);
  EXPECT_EQ(search("取り消し"), both);
  EXPECT_EQ(search("予約を取り消したい"), holding(rows, {"予約", "取消", "取り消し"}));
}

inline void expect_single_characters_and_particles_find_nothing(const FoundIds& search) {
  for (const std::string_view query : {"会", "の", "を", "は", "に", "です", "円"}) {
    EXPECT_TRUE(search(query).empty()) << query;
  }
}

}  // namespace ombrix_memory::search::testing
