#include "ombrix_memory/state_merge/candidates.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ombrix_memory/entity_dedupe.h"
#include "ombrix_memory/entity_names.h"
#include "ombrix_memory/sqlite/row_columns.h"
#include "ombrix_memory/state_split/blocks.h"
#include "ombrix_memory/testing/state_rows.h"

namespace ombrix_memory::state_merge {
namespace {

using state::StateTable;
using testing::run;
using Pairs = std::vector<std::array<int64_t, 2>>;

class CandidatesTest : public testing::StateMemoryTest {
 protected:
  int64_t person(std::string_view name, int64_t updated_at = 100, std::string_view extra_sql = "") {
    const int64_t id = add_person(name);
    run(db_, "UPDATE people SET updated_at = ?2 WHERE id = ?1", id, updated_at);
    if (!extra_sql.empty()) run(db_, "UPDATE people SET " + std::string(extra_sql) + " WHERE id = ?1", id);
    return id;
  }

  void keep_apart(int64_t kept, int64_t other) {
    run(db_,
        "INSERT INTO state_merge_blocks (state_table, kept_id, split_id, created_at) VALUES ('people', ?1, ?2, 5)",
        kept, other);
  }

  Pairs pairs(StateTable table = StateTable::People) {
    auto found = candidates(db_, table);
    EXPECT_TRUE(found) << found.error().to_string();
    Pairs out;
    for (const Candidate& candidate : found.value_or(std::vector<Candidate>())) out.push_back(candidate.ids);
    return out;
  }

  // The search as its rule reads: every pair compared, in id order.
  Pairs every_pair_compared() {
    auto rows = db_.query_rows(
        "SELECT id, display_name, aliases, (user_pinned != 0 OR user_edited_at IS NOT NULL OR wording_edited != 0), "
        "updated_at FROM people WHERE COALESCE(person_class, '') <> 'not_a_person' ORDER BY id",
        [](const sqlite::Statement& r) {
          sqlite::RowColumns columns(r);
          std::string name = columns.text(1);
          std::set<std::string> keys =
              entity_dedupe::spelling_keys(name, entity_names::parse_aliases(columns.optional_text(2)));
          return columns.checked(Row{.id = columns.integer(0),
                                     .name = name,
                                     .keys = keys,
                                     .is_protected = columns.integer(3) != 0,
                                     .updated_at = columns.integer(4)});
        });
    EXPECT_TRUE(rows);
    std::vector<RankedCandidate> heap;
    for (size_t i = 0; rows && i < rows->size(); ++i) {
      for (size_t j = i + 1; j < rows->size(); ++j) {
        const Row& a = (*rows)[i];
        const Row& b = (*rows)[j];
        const std::vector<std::string> a_keys(a.keys.begin(), a.keys.end());
        const std::vector<std::string> b_keys(b.keys.begin(), b.keys.end());
        if ((a.is_protected && b.is_protected) || !entity_names::related(a_keys, b_keys)) continue;
        if (state_split::is_merge_blocked(db_, StateTable::People, a.id, b.id).value()) continue;
        retain_top_candidate(heap, {&a, &b, std::max(a.updated_at, b.updated_at)});
      }
    }
    std::ranges::sort(heap, ranks_before);
    Pairs out;
    for (const RankedCandidate& ranked : heap) out.push_back({ranked.left->id, ranked.right->id});
    return out;
  }
};

TEST_F(CandidatesTest, NamesThatLookAlikeMakePairs) {
  struct Case {
    std::string name;
    std::string other;
    bool pair;
  };
  const Case cases[] = {
      {"Nora Vale", "nora  VALE", true},       // the same key
      {"Ann", "Annabel Lee", true},            // a word of three letters may be a prefix
      {"Al", "Albert Smith", false},           // two Latin letters take no part
      {"\u5c71\u7530", "\u5c71\u7530\u592a\u90ce", true},  // two kanji do
      {"Nora Vale", "Bo Chen", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " / " + c.other);
    testing::run_batch(db_, "SAVEPOINT each_case");
    const int64_t a = person(c.name);
    const int64_t b = person(c.other);
    EXPECT_EQ(pairs(), (c.pair ? Pairs{{a, b}} : Pairs{}));
    testing::run_batch(db_, "ROLLBACK TO each_case; RELEASE each_case");
  }
}

TEST_F(CandidatesTest, AliasesCountAndFewerThanTwoRowsOrNoPeopleAtAllGiveNothing) {
  EXPECT_EQ(pairs(), Pairs{});
  const int64_t nora = person("Nora V", 100, "aliases = '[\"Eleanor\"]'");
  EXPECT_EQ(pairs(), Pairs{});
  person("Eleanor Vale", 100, "person_class = 'not_a_person'");
  EXPECT_EQ(pairs(), Pairs{}) << "a row classed as no person is never proposed";
  const int64_t eleanor = person("eleanor");
  EXPECT_EQ(pairs(), (Pairs{{nora, eleanor}}));
  EXPECT_EQ(pairs(StateTable::Commitments), Pairs{});
  EXPECT_EQ(pairs(StateTable::Projects), Pairs{});
}

TEST_F(CandidatesTest, NeverTwoProtectedRowsNorAPairTheUserKeptApart) {
  const int64_t pinned = person("Nora", 100, "user_pinned = 1");
  const int64_t edited = person("Nora", 100, "user_edited_at = 5");
  const int64_t reworded = person("Nora", 100, "wording_edited = 1");
  const int64_t plain = person("Nora");
  const int64_t kept_apart = person("Nora");
  keep_apart(kept_apart, plain);
  keep_apart(pinned, kept_apart);
  EXPECT_EQ(pairs(), (Pairs{{pinned, plain}, {edited, plain}, {edited, kept_apart}, {reworded, plain},
                            {reworded, kept_apart}}));
}

TEST_F(CandidatesTest, KeepsTheTwentyMostRecentPairsBestFirst) {
  // 25 pairs of namesakes; pairs 0 to 4 tie on recency with pairs 5 to 9.
  std::vector<std::array<int64_t, 2>> made;
  for (int i = 0; i < 25; ++i) {
    const std::string name = "Person" + std::string(1, static_cast<char>('a' + i)) + "x";
    const int64_t recency = i < 10 ? 500 : 100 + i;
    const int64_t first = person(name, recency - 1);
    made.push_back({first, person(name, recency)});
  }
  Pairs expected(made.begin(), made.begin() + 10);  // recency 500, by the lower id
  for (int i = 24; expected.size() < kCandidateLimit; --i) expected.push_back(made[static_cast<size_t>(i)]);
  EXPECT_EQ(pairs(), expected);
}

TEST_F(CandidatesTest, FindsWhatComparingEveryPairFinds) {
  const std::vector<std::string> first = {"Ann",  "Anna",  "Annie", "Bo",   "Bob",        "Li",
                                          "Lin",  "Nora",  "Noah",  "Al",   "\u5c71\u7530", "\u5c71\u7530\u592a\u90ce"};
  const std::vector<std::string> last = {"", " Vale", " Valentine", " Lee", " Chen", " van der Berg"};
  std::mt19937 random(11);
  const auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
  for (int round = 0; round < 16; ++round) {
    SCOPED_TRACE(round);
    testing::run_batch(db_, "SAVEPOINT each_round");
    std::vector<int64_t> ids;
    for (int i = 0; i < 120; ++i) {
      std::string extra = random() % 5 == 0 ? "user_pinned = 1" : "user_pinned = 0";
      if (random() % 4 == 0) extra += ", aliases = '[\"" + pick(first) + pick(last) + "\"]'";
      if (random() % 20 == 0) extra += ", person_class = 'not_a_person'";
      ids.push_back(person(pick(first) + pick(last), static_cast<int64_t>(random() % (round % 2 ? 4 : 40)), extra));
    }
    for (int i = 0; i < 40; ++i) {
      const int64_t a = ids[random() % ids.size()];
      const int64_t b = ids[random() % ids.size()];
      if (a != b) run(db_,
                      "INSERT OR IGNORE INTO state_merge_blocks (state_table, kept_id, split_id, created_at) "
                      "VALUES ('people', ?1, ?2, 5)",
                      a, b);
    }
    const Pairs expected = every_pair_compared();
    EXPECT_EQ(expected.size(), kCandidateLimit);
    EXPECT_EQ(pairs(), expected);
    testing::run_batch(db_, "ROLLBACK TO each_round; RELEASE each_round");
  }
}

TEST_F(CandidatesTest, ACandidateCarriesBothRowsFiguresAndSerialisesInItsOrder) {
  const int64_t event = add_event("Nora said hi");
  const int64_t nora = person("Nora", 300, "mention_count = 4, created_at = 40");
  const int64_t vale = person("Nora Vale", 200, "mention_count = 1");
  link("people", nora, event);
  link("people", nora, event);
  auto found = candidates(db_, StateTable::People);
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ(nlohmann::ordered_json(found->front()).dump(),
            R"({"table":"people","ids":[)" + std::to_string(nora) + "," + std::to_string(vale) +
                R"(],"names":["Nora","Nora Vale"],"mention_counts":[4,1],"first_seen":[40,100],)"
                R"("evidence_counts":[2,0]})");
}

TEST_F(CandidatesTest, ADatabaseErrorEndsTheSearch) {
  person("Nora");
  person("Nora");
  testing::run_batch(db_, "ALTER TABLE state_merge_blocks RENAME TO gone");
  EXPECT_FALSE(candidates(db_, StateTable::People));
}

}  // namespace
}  // namespace ombrix_memory::state_merge
