#include "ombrix_memory/state_collapse/twin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "ombrix_memory/state_collapse/test_rows.h"

namespace ombrix_memory::state_collapse {
namespace {

using state::StateTable;
using ::testing::ElementsAre;
using testing::run;

constexpr int64_t kFortnight = 1'209'600'000;
constexpr int64_t kNow = 100 + kFortnight;  // the rows' updated_at is 100: just recent enough
const std::string kContract = "Send the signed contract to the legal team";

class FindTwinTest : public CollapseMemoryTest {
 protected:
  std::optional<Twin> twin(StateTable table, std::string_view kind, std::string_view text,
                           std::string_view app = "com.example.docs") {
    asked.clear();
    auto found = find_twin(db_, table, kind, text, app, kNow, [&](int64_t id) {
      asked.push_back(id);
      return id != rejected;
    });
    EXPECT_TRUE(found) << found.error().to_string();
    return found.value_or(std::nullopt);
  }

  std::vector<int64_t> asked;
  int64_t rejected = 0;
};

TEST_F(FindTwinTest, AnswersTheLowestSimilarRowThatTheCallerAccepts) {
  const int64_t page = capture();
  const int64_t first = commitment(kContract + " today", page);
  const int64_t second = commitment("Send the signed contract to the legal team before Friday", page);
  commitment(kContract, page);
  rejected = first;

  EXPECT_EQ(twin(StateTable::Commitments, "mine", kContract + "!"),
            (Twin{second, "Send the signed contract to the legal team before Friday"}));
  EXPECT_THAT(asked, ElementsAre(first, second)) << "the exact repeat after them is never asked about";
}

TEST_F(FindTwinTest, LooksOnlyAtRecentRowsOfTheKindWithEvidenceFromTheApp) {
  const int64_t page = capture();
  const int64_t theirs = commitment(kContract, page);
  run(db_, "UPDATE commitments SET direction = 'theirs' WHERE id = ?1", theirs);
  const int64_t stale = commitment(kContract, page);
  run(db_, "UPDATE commitments SET updated_at = 99 WHERE id = ?1", stale);
  commitment(kContract, capture("Q3 plan - Docs", "com.example.mail"));
  const int64_t loop_id = loop(kContract, page);

  EXPECT_EQ(twin(StateTable::Commitments, "mine", kContract), std::nullopt);
  EXPECT_EQ(twin(StateTable::Commitments, "theirs", kContract), (Twin{theirs, kContract}));
  EXPECT_EQ(twin(StateTable::OpenLoops, "reply_needed", kContract), (Twin{loop_id, kContract}));
  EXPECT_EQ(twin(StateTable::OpenLoops, "follow_up", kContract), std::nullopt);
}

TEST_F(FindTwinTest, FindsAJapaneseRepeatThroughItsOnlyWord) {
  const int64_t page = capture();
  const int64_t id = commitment("来週月曜日までに見積書を送付してください。", page);
  EXPECT_EQ(twin(StateTable::Commitments, "mine", "来週月曜日までに見積書を送付してください"),
            (Twin{id, "来週月曜日までに見積書を送付してください。"}));
}

TEST_F(FindTwinTest, AsksNothingOfTheDatabaseForAVagueTextOrNoApp) {
  commitment(kContract, capture());
  commitment("send the deck now", capture());
  // Any statement would fail now, so an empty answer shows that none ran.
  db_.set_progress_handler(1, [] { return true; });
  EXPECT_FALSE(find_twin(db_, StateTable::Commitments, "mine", kContract, "com.example.docs", kNow,
                         [](int64_t) { return true; }));
  EXPECT_EQ(twin(StateTable::Commitments, "mine", kContract, ""), std::nullopt);
  EXPECT_EQ(twin(StateTable::Commitments, "mine", "send the deck now"), std::nullopt);
  EXPECT_EQ(twin(StateTable::People, "mine", kContract), std::nullopt);
  db_.clear_progress_handler();
}

}  // namespace
}  // namespace ombrix_memory::state_collapse
