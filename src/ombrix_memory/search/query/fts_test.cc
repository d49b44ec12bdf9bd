#include "ombrix_memory/search/query/fts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ombrix_memory/search/terms/concepts.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_memory::search::query {
namespace {

TEST(QueryLexicalTerms, AreConceptLabelsAsTyped) {
  const struct {
    std::string query;
    std::vector<std::string> expected;
  } cases[] = {
      {"", {}},
      {"what did you tell me yesterday", {}},
      {"what did Alice promise in the standup yesterday?", {"Alice", "promise", "standup"}},
      {"Meeting notes from Project Atlas", {"Meeting", "notes", "Project", "Atlas"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lexical_terms(c.query), c.expected) << c.query;
  }
}

TEST(QueryLexicalTerms, StopAtTheConceptLimit) {
  std::string query;
  for (int i = 0; i < 40; ++i) query += "word" + std::string(1, static_cast<char>('a' + i % 26)) +
                                        std::string(1, static_cast<char>('a' + i / 26)) + " ";
  EXPECT_EQ(lexical_terms(query).size(), 24u);
}

TEST(QueryFtsQuery, QuotesEachWordConceptAndJoinsWithOr) {
  const struct {
    std::string query;
    std::optional<std::string> expected;
  } cases[] = {
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"say hi to Bob", R"("say" OR "bob")"},
      {"AI", std::nullopt},
      {"東京", std::nullopt},
      {"Alice", R"("alice")"},
      {"Alice AI budget", R"("alice" OR "budget")"},
      {"what did you tell me yesterday", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fts_query(c.query), c.expected) << c.query;
  }
}

TEST(QueryTrigramQuery, AddsTheFullWidthSpellingOfAsciiWords) {
  const struct {
    std::string query;
    std::optional<std::string> expected;
  } cases[] = {
      {"", std::nullopt},
      {"東京 AI", std::nullopt},
      {"ＡＰＩ 150", R"("api" OR "ａｐｉ" OR "150" OR "１５０")"},
      {"取り消し café", R"("café" OR "取り消し")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trigram_query(terms::query_concepts(c.query)), c.expected) << c.query;
  }
}

// Whatever the user types, the expression must compile in FTS5: every piece of
// it reaches FTS5 inside a quoted phrase.
TEST(QueryFtsQuery, StaysValidFts5ForHostileInput) {
  testing::TempDir dir;
  sqlite::Connection db = testing::open_encrypted(dir / "fts.db");
  ASSERT_TRUE(db.execute_batch("CREATE VIRTUAL TABLE t USING fts5(x); INSERT INTO t(x) VALUES ('alice said hi');"));

  const std::string hostile[] = {
      "\"",
      "\"\"\"\"",
      "alice\" OR \"bob",
      "alice\"bob",
      "NEAR(alice bob, 2)",
      "alice AND NOT bob",
      "alice* ^bob x:y",
      "(((alice",
      "alice)))",
      "{x} : - + ^ *",
      "col:alice",
      std::string("nul\0byte", 8),
      std::string("\0\0\0", 3),
      "a\xff\xfe invalid \xc3",
      "\u201Ccurly\u201D and 'single'",
      "ＡＮＤ ＯＲ ＮＯＴ",  // full-width letters become operators after NFKC
      "and or not near",
      "AND OR NOT NEAR",
      "東京\"会議\"打ち合わせ",
      "Ölçüm ÉCOLE İstanbul",
      std::string(5000, '"'),
      std::string(5000, 'a'),
      [] {
        std::string many;
        for (int i = 0; i < 500; ++i) many += "w" + std::to_string(i) + "x\" OR ";
        return many;
      }(),
  };
  size_t compiled = 0;
  for (const std::string& input : hostile) {
    for (const std::optional<std::string>& expression : {fts_query(input), trigram_query(terms::query_concepts(input))}) {
      if (!expression) continue;
      ++compiled;
      auto count = db.query_row(
          "SELECT count(*) FROM t WHERE t MATCH ?", [](const sqlite::Statement& row) { return row.column_int64(0); },
          *expression);
      EXPECT_TRUE(count.has_value()) << input << " -> " << *expression;
    }
  }
  EXPECT_GT(compiled, std::size(hostile));
}

}  // namespace
}  // namespace ombrix_memory::search::query
