// Lexical event search on a real migrated memory: events go through the event
// log's tables and triggers, and into the gram index as the write path puts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_memory/search/events/search.h"
#include "ombrix_memory/search/grams/event_grams.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::search::events {
namespace {

using testing::run;

const Checkpoint kGoOn = [] { return std::expected<void, sqlite::SqliteError>(); };

class EventSearch : public testing::MigratedMemoryTest {
 protected:
  int64_t add(const std::string& content, std::optional<std::string> title = std::nullopt, int64_t ts = 1'000) {
    run(db_,
        "INSERT INTO event_log (ts, source, kind, window_title, content, content_hash, last_seen_at) "
        "VALUES (?1, 'capture', 'text', ?2, ?3, '0123456789abcdef', ?1)",
        ts, title, content);
    const int64_t id = db_.last_insert_rowid();
    EXPECT_TRUE(index_event_grams(db_, id, title, content));
    return id;
  }

  EventSearchResult search(std::string_view query, std::optional<Window> window = std::nullopt, size_t limit = 50,
                           const std::optional<std::set<int64_t>>& admitted = std::nullopt) {
    auto result = search_events_in(db_, query, window, limit, admitted, kGoOn);
    EXPECT_TRUE(result) << result.error().to_string();
    return result.value_or(EventSearchResult{});
  }

  std::vector<int64_t> ids(std::string_view query, std::optional<Window> window = std::nullopt) {
    std::vector<int64_t> found;
    for (const EventHit& hit : search(query, window).hits) found.push_back(hit.event_id);
    return found;
  }
};

TEST_F(EventSearch, NothingToLookForGivesAnEmptyCompleteResult) {
  add("the budget review is on friday");
  for (const std::string_view query : {"", "the and of", "   ", "a"}) {
    const EventSearchResult result = search(query);
    EXPECT_TRUE(result.hits.empty()) << query;
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(result.posting_rows, 0u);
    EXPECT_EQ(result.hydrated_rows, 0u);
  }
  const EventSearchResult none_admitted = search("budget", std::nullopt, 10, std::set<int64_t>{});
  EXPECT_TRUE(none_admitted.hits.empty());
  EXPECT_EQ(none_admitted.posting_rows, 0u);
}

TEST_F(EventSearch, RanksByBm25WithTiesNewestFirst) {
  const int64_t once = add("budget meeting notes for the quarter, and a long paragraph of other words here");
  const int64_t twice = add("budget budget");
  const int64_t same_a = add("travel plans");
  const int64_t same_b = add("travel plans");
  add("nothing relevant");
  const EventSearchResult result = search("budget");
  ASSERT_EQ(result.hits.size(), 2u);
  EXPECT_EQ(result.hits[0].event_id, twice);
  EXPECT_EQ(result.hits[1].event_id, once);
  EXPECT_LT(result.hits[0].score, result.hits[1].score);  // more negative is better
  EXPECT_LT(result.hits[1].score, 0);
  EXPECT_TRUE(result.complete);
  EXPECT_EQ(result.hydrated_rows, 2u);
  EXPECT_EQ(ids("travel"), (std::vector<int64_t>{same_b, same_a}));
  EXPECT_EQ(search("budget", std::nullopt, 1).hits.size(), 1u);
}

TEST_F(EventSearch, WindowsBoundTheEventsByTime) {
  const int64_t early = add("budget draft", std::nullopt, 1'000);
  const int64_t inside = add("budget final", std::nullopt, 5'000);
  const int64_t late_but_low_ts = add("budget copy", std::nullopt, 2'000);  // id inside the id range, ts outside
  add("budget later", std::nullopt, 9'000);
  EXPECT_EQ(ids("budget", Window{4'000, 9'000}), (std::vector<int64_t>{inside}));
  EXPECT_EQ(ids("budget", Window{1'000, 2'001}), (std::vector<int64_t>{late_but_low_ts, early}));
  const EventSearchResult empty = search("budget", Window{20'000, 30'000});
  EXPECT_TRUE(empty.hits.empty());
  EXPECT_TRUE(empty.complete);
  // Bracketed by ids 2..3 but only id 2 lies inside by time.
  run(db_, "UPDATE event_log SET ts = 100 WHERE id = ?1", late_but_low_ts);
  EXPECT_EQ(ids("budget", Window{4'000, 9'000}), (std::vector<int64_t>{inside}));
}

TEST_F(EventSearch, TwoCharacterWordsComeFromTheGramIndexOnly) {
  const int64_t q3 = add("Q3 planning with the finance team");
  add("Q35 is not the same word");
  EXPECT_EQ(ids("q3"), (std::vector<int64_t>{q3}));
  run(db_, "DROP TABLE event_grams_fts");
  EXPECT_TRUE(ids("Q3").empty());
  EXPECT_EQ(ids("finance"), (std::vector<int64_t>{q3}));
}

// Greek ends a word with ς in lower case and Σ in capitals; a query written
// either way finds the text written the other way.
TEST_F(EventSearch, GreekWordsMatchWhicheverSigmaEndsThem) {
  const int64_t capitals = add("ΟΔΟΣ ΠΑΝΕΠΙΣΤΗΜΙΟΥ 12");
  const int64_t small = add("συνάντηση στην οδος Σταδίου", "Οδος");
  add("οδοντίατρος");
  for (const std::string_view query : {"ΟΔΟΣ", "οδος", "Οδος", "οδοσ"}) {
    std::vector<int64_t> found = ids(query);
    std::ranges::sort(found);
    EXPECT_EQ(found, (std::vector<int64_t>{capitals, small})) << query;
  }
}

// A megabyte of Chinese pasted as one unbroken run makes one concept that
// covers only the run's beginning, so every index statement stays small and
// the search ends, finding the text that starts the same way.
TEST_F(EventSearch, AMegabyteOfUnbrokenCjkTextIsSearchedByItsBeginning) {
  std::u32string run;  // no character repeats within 20,000, so every gram is new
  while (run.size() * 3 < size_t{1} << 20) run.push_back(U'一' + static_cast<char32_t>(run.size() * 7'919 % 20'000));
  const auto text = [&](size_t from, size_t count) {
    std::string out;
    for (size_t i = from; i < from + count; ++i) ombrix_redact::unicode::append_utf8(out, run[i]);
    return out;
  };
  const int64_t beginning = add("引用：" + text(0, 300));
  add(text(1'000, 300));  // the same run further on
  std::string query;
  for (const char32_t c : run) ombrix_redact::unicode::append_utf8(query, c);
  const EventSearchResult result = search(query);
  ASSERT_EQ(result.hits.size(), 1u);
  EXPECT_EQ(result.hits[0].event_id, beginning);
  EXPECT_TRUE(result.complete);
}

TEST_F(EventSearch, ConceptsThatMatchNothingDoNotEmptyTheResult) {
  const int64_t both = add("budget review with finance");
  const int64_t one = add("budget review alone");
  const std::vector<int64_t> found = ids("budget finance zyxwvut");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], both);  // matches two concepts
  EXPECT_EQ(found[1], one);   // a partial match still ranks
}

TEST_F(EventSearch, PersonAndProjectTitlesBoostTheirConcepts) {
  const int64_t about_dana = add("dana left early");
  const int64_t about_launch = add("launch");
  // Without a boost the shorter event wins: its one match weighs more.
  EXPECT_EQ(ids("dana launch").front(), about_launch);
  run(db_,
      "INSERT INTO search_documents (document_kind, source_table, source_id, title, body, confidence, "
      "generation_kind, content_digest, source_updated_at_ms, last_projected_at_ms, created_at_ms, updated_at_ms) "
      "VALUES ('person', 'people', '1', 'Dana Whitfield', '', 1.0, 'canonical', 'd', 0, 0, 0, 0)");
  const EventSearchResult boosted = search("dana launch");
  ASSERT_EQ(boosted.hits.size(), 2u);
  EXPECT_EQ(boosted.hits.front().event_id, about_dana);
  // An admitted set searches without boosts.
  const EventSearchResult admitted = search("dana launch", std::nullopt, 10, std::set<int64_t>{about_dana, about_launch});
  EXPECT_EQ(admitted.hits.front().event_id, about_launch);
  EXPECT_EQ(admitted.boost_us, 0u);
}

TEST_F(EventSearch, AdmittedSetsRestrictTheHits) {
  const int64_t first = add("budget one");
  add("budget two");
  EXPECT_EQ(search("budget", std::nullopt, 10, std::set<int64_t>{first}).hits.size(), 1u);
}

TEST_F(EventSearch, CheckpointErrorsAbortTheSearch) {
  add("budget one");
  int calls = 0;
  const Checkpoint stop_third = [&]() -> std::expected<void, sqlite::SqliteError> {
    if (++calls == 3) return std::unexpected(sqlite::SqliteError::failure(9, "cancelled"));
    return {};
  };
  auto result = search_events_in(db_, "budget", std::nullopt, 10, std::nullopt, stop_third);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "cancelled");
}

TEST_F(EventSearch, CappedPostingsMakeTheResultIncompleteOrFailUnderAnAdmittedSet) {
  run(db_,
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
      "INSERT INTO event_log (ts, source, kind, content, content_hash, last_seen_at) "
      "SELECT i, 'capture', 'text', 'common word ' || i, '0123456789abcdef', i FROM n");
  const EventSearchResult result = search("common", std::nullopt, 5);
  EXPECT_FALSE(result.complete);
  EXPECT_EQ(result.hits.size(), 5u);
  EXPECT_EQ(result.posting_rows, 50'000u);

  auto admitted = search_events_in(db_, "common", std::nullopt, 5, std::set<int64_t>{1, 2}, kGoOn);
  ASSERT_FALSE(admitted);
  EXPECT_EQ(admitted.error().primary_code(), 9);
}

}  // namespace
}  // namespace ombrix_memory::search::events
