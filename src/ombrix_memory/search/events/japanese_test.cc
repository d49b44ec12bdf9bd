// Japanese captured text against a plain substring scan of the same rows: for
// every term of two characters or more, search finds exactly the events that
// hold it; compounds written with okurigana find each other, and one-character
// terms and particles find nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ombrix_memory/search/events/search.h"
#include "ombrix_memory/search/grams/event_grams.h"
#include "ombrix_memory/search/terms/normalize.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::search::events {
namespace {

struct CapturedText {
  std::string title;
  std::string content;
};

std::vector<CapturedText> read_fixture() {
  std::ifstream in(std::filesystem::path(OMBRIX_TESTDATA_DIR) / "search" / "japanese_capture.tsv");
  std::vector<CapturedText> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line.starts_with('#')) continue;
    const size_t tab = line.find('\t');
    rows.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  return rows;
}

class JapaneseSearch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fixture_ = new Fixture();
    testing::run(fixture_->db, "BEGIN");
    for (const CapturedText& row : fixture_->rows) {
      testing::run(fixture_->db,
                   "INSERT INTO event_log (ts, source, kind, window_title, content, content_hash, last_seen_at) "
                   "VALUES (1000, 'capture', 'text', ?1, ?2, '0123456789abcdef', 1000)",
                   row.title, row.content);
      const int64_t id = fixture_->db.last_insert_rowid();
      ASSERT_TRUE(index_event_grams(fixture_->db, id, row.title, row.content));
    }
    testing::run(fixture_->db, "COMMIT");
  }
  static void TearDownTestSuite() { delete fixture_; }

  static std::set<int64_t> search(std::string_view query) {
    auto result = search_events_in(fixture_->db, query, std::nullopt, 1'000, std::nullopt,
                                   [] { return std::expected<void, sqlite::SqliteError>(); });
    EXPECT_TRUE(result) << result.error().to_string();
    std::set<int64_t> ids;
    if (result) {
      for (const EventHit& hit : result->hits) ids.insert(hit.event_id);
    }
    return ids;
  }

  // The events (ids from 1, in fixture order) whose title or text holds any of `needles`.
  static std::set<int64_t> holding(std::initializer_list<std::string_view> needles) {
    std::set<int64_t> ids;
    for (size_t i = 0; i < fixture_->rows.size(); ++i) {
      const std::string title = terms::normalize(fixture_->rows[i].title);
      const std::string content = terms::normalize(fixture_->rows[i].content);
      for (const std::string_view needle : needles) {
        const std::string wanted = terms::normalize(needle);
        if (title.find(wanted) != std::string::npos || content.find(wanted) != std::string::npos) {
          ids.insert(static_cast<int64_t>(i) + 1);
        }
      }
    }
    return ids;
  }

  struct Fixture {
    testing::MigratedMemory memory;
    sqlite::Connection& db = memory.db();
    std::vector<CapturedText> rows = read_fixture();
  };
  static inline Fixture* fixture_ = nullptr;
};

TEST_F(JapaneseSearch, FindsExactlyTheEventsHoldingEachTerm) {
  ASSERT_GE(fixture_->rows.size(), 30u);
  for (const std::string_view term :
       {"会議", "資料", "確認", "予算", "ミーティング", "データベース", "東京", "大阪", "打ち合わせ", "エラー",
        "本番環境", "見積書", "企画書", "不具合", "社会", "売上", "ログイン", "京都", "オフィス", "インフルエンサー",
        "ください", "全社会議", "営業", "デプロイ", "API", "ＡＰＩ", "json", "ＫＰＩ", "SNS", "150"}) {
    const std::set<int64_t> expected = holding({term});
    EXPECT_FALSE(expected.empty()) << term;
    EXPECT_EQ(search(term), expected) << term;
  }
}

TEST_F(JapaneseSearch, CompoundsWithAndWithoutOkuriganaFindEachOther) {
  const std::set<int64_t> both = holding({"取消", "取り消し"});
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(search("取消"), both);
  EXPECT_EQ(search("取り消し"), both);
  EXPECT_EQ(search("予約を取り消したい"), holding({"予約", "取消", "取り消し"}));
}

TEST_F(JapaneseSearch, SingleCharactersAndParticlesFindNothing) {
  for (const std::string_view query : {"会", "の", "を", "は", "に", "です", "円"}) {
    EXPECT_TRUE(search(query).empty()) << query;
  }
}

}  // namespace
}  // namespace ombrix_memory::search::events
