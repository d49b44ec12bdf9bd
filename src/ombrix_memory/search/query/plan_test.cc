#include "ombrix_memory/search/query/plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix_memory::search::query {

// Readable failures: field by field rather than raw bytes.
void PrintTo(const MemoryQueryPlan& plan, std::ostream* out) {
  *out << "{since " << plan.since_ms.value_or(-1) << ", until " << plan.until_ms.value_or(-1) << ", terms [";
  for (const std::string& term : plan.terms) *out << term << ";";
  *out << "], names [";
  for (const std::string& name : plan.names) *out << name << ";";
  *out << "], anchors [";
  for (const QueryAnchor& anchor : plan.anchors) *out << anchor.text << (anchor.quoted ? "(q);" : ";");
  *out << "], lexical " << plan.lexical_query.value_or("-") << ", topic "
       << (plan.topic ? static_cast<int>(*plan.topic) : -1) << ", source " << static_cast<int>(plan.source) << "}";
}

namespace {

constexpr int64_t kNow = 1'766'000'000'000;
constexpr int64_t kYesterday = 1'765'900'000'000;
constexpr int64_t kToday = 1'765'990'000'000;
constexpr int64_t kDay = 86'400'000;
// At UTC+9 kToday falls on a Thursday, so last week began ten days before it.
constexpr int32_t kOffsetSecs = 9 * 3'600;
constexpr int64_t kLastWeekStart = kToday - 10 * kDay;

MemoryQueryPlan plan(std::string_view query) {
  return plan_memory_query(query, kNow, kYesterday, kToday, kOffsetSecs);
}

QueryAnchor quoted(std::string text) { return {.text = std::move(text), .quoted = true}; }
QueryAnchor name(std::string text) { return {.text = std::move(text), .quoted = false}; }

TEST(QueryPlan, ReadsWindowTermsNamesAnchorsAndTopic) {
  const struct {
    std::string query;
    MemoryQueryPlan expected;
  } cases[] = {
      {"", {}},
      {"  ?!  ", {}},
      {"what did Alice promise in the standup yesterday?",
       {.since_ms = kYesterday,
        .until_ms = kToday,
        .terms = {"alice", "promise", "standup"},
        .names = {"Alice"},
        .anchors = {name("alice")},
        .lexical_query = "alice promise standup",
        .topic = QueryTopic::Meeting,
        .source = QuerySource::Meetings}},
      {"Meeting notes from Project Atlas",
       {.terms = {"meeting", "notes", "project", "atlas"},
        .names = {"Meeting", "Project", "Atlas"},
        .anchors = {name("atlas")},
        .lexical_query = "meeting notes project atlas",
        .topic = QueryTopic::Project}},
      {"\"Quarterly review\" deck",
       {.terms = {"quarterly", "review", "deck"},
        .names = {"Quarterly"},
        .anchors = {quoted("quarterly review"), name("quarterly")},
        .lexical_query = "quarterly review deck"}},
      {"recent meetings", {.terms = {"recent", "meetings"}, .lexical_query = "recent meetings"}},
      {"what was in my morning brief today",
       {.since_ms = kToday,
        .until_ms = kNow,
        .terms = {"morning", "brief"},
        .lexical_query = "morning brief",
        .topic = QueryTopic::Brief,
        .source = QuerySource::Briefs}},
      {"what did I promise Bob last week",
       {.since_ms = kLastWeekStart,
        .until_ms = kLastWeekStart + 7 * kDay,
        .terms = {"promise", "bob", "last", "week"},
        .names = {"Bob"},
        .anchors = {name("bob")},
        .lexical_query = "promise bob last week",
        .topic = QueryTopic::Period,
        .source = QuerySource::Periods}},
      {"deadlines I committed to",
       {.terms = {"deadlines", "committed"},
        .lexical_query = "deadlines committed",
        .topic = QueryTopic::Commitment,
        .source = QuerySource::Commitments}},
      {"Bob and bob and BOB and Bob",
       {.terms = {"bob"}, .names = {"Bob", "BOB", "Bob"}, .anchors = {name("bob")}, .lexical_query = "bob"}},
      {"conversation with people at ACME",
       {.terms = {"conversation", "people", "acme"},
        .names = {"ACME"},
        .lexical_query = "conversation people acme",
        .topic = QueryTopic::Person}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plan(c.query), c.expected) << c.query;
  }
}

TEST(QueryPlan, ReadsJapaneseQuestions) {
  const MemoryQueryPlan result = plan("昨日の会議で田中さんは何と言った");
  EXPECT_EQ(result.since_ms, kYesterday);
  EXPECT_EQ(result.until_ms, kToday);
  EXPECT_FALSE(result.terms.empty());
  for (const std::string& term : result.terms) EXPECT_EQ(term.find("昨日"), std::string::npos) << term;
  EXPECT_TRUE(result.names.empty());
  EXPECT_TRUE(result.anchors.empty());
  EXPECT_FALSE(result.topic);
  EXPECT_EQ(result.source, QuerySource::Any);
}

TEST(QueryPlan, LowersTermsAsWholeStrings) {
  const MemoryQueryPlan result = plan("ΟΔΟΣ notes");
  EXPECT_EQ(result.terms, (std::vector<std::string>{"οδος", "notes"}));
  EXPECT_EQ(result.names, std::vector<std::string>{"ΟΔΟΣ"});  // a name, though too uniform for an anchor
  EXPECT_TRUE(result.anchors.empty());
}

}  // namespace
}  // namespace ombrix_memory::search::query
