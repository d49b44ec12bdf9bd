#include "ombrix_memory/state_split/redirect.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "ombrix_memory/state_split/split.h"
#include "ombrix_memory/testing/state_rows.h"

namespace ombrix_memory::state_split {
namespace {

using state::StateTable;
using testing::run;
using Kind = SplitRedirect::Kind;

class SplitRedirectTest : public testing::StateMemoryTest {
 protected:
  SplitRedirectTest() {
    for (int i = 0; i < 3; ++i) events.push_back(add_event("Nora said something", 1'000 + i));
    nora = add_person("Nora Vale");
    for (int64_t event : events) link("people", nora, event);
  }

  int64_t split_off(int64_t from, std::vector<int64_t> moved, int64_t now) {
    auto answer = split(db_, {StateTable::People, from, "Nora (design)", std::move(moved), {}}, now);
    EXPECT_TRUE(answer && std::holds_alternative<SplitOutcome>(*answer));
    return answer && std::holds_alternative<SplitOutcome>(*answer) ? std::get<SplitOutcome>(*answer).new_id : 0;
  }

  SplitRedirect redirect(int64_t kept, int64_t event, StateTable table = StateTable::People) {
    auto answer = split_redirect(db_, table, kept, event);
    EXPECT_TRUE(answer) << answer.error().to_string();
    return answer.value_or(SplitRedirect{});
  }

  std::vector<int64_t> events;
  int64_t nora = 0;
};

TEST_F(SplitRedirectTest, AMovedEventGoesWhereTheUserPutIt) {
  const int64_t design = split_off(nora, {events[2]}, 5'000);
  EXPECT_EQ(redirect(nora, events[2]), (SplitRedirect{Kind::Redirect, design}));
  EXPECT_EQ(redirect(nora, events[0]), SplitRedirect{}) << "an event the split did not move";
  EXPECT_EQ(redirect(nora, 999), SplitRedirect{}) << "an unknown event";
  EXPECT_EQ(redirect(nora, events[2], StateTable::Commitments), SplitRedirect{});
  EXPECT_EQ(redirect(design, events[2]), SplitRedirect{}) << "the new record itself keeps it";
}

TEST_F(SplitRedirectTest, AnEventCapturedAfterTheSplitKeepsItsLink) {
  split_off(nora, {events[2]}, 5'000);
  run(db_, "UPDATE event_log SET ts = 5001 WHERE id = ?1", events[2]);  // its id now holds a later capture
  EXPECT_EQ(redirect(nora, events[2]), SplitRedirect{});
}

TEST_F(SplitRedirectTest, ARecordDeletedSinceGetsNeither) {
  const int64_t design = split_off(nora, {events[2]}, 5'000);
  run(db_, "DELETE FROM people WHERE id = ?1", design);
  EXPECT_EQ(redirect(nora, events[2]), (SplitRedirect{Kind::Drop, 0}));
}

TEST_F(SplitRedirectTest, AnIdTakenOverAfterTheSplitIsNotTheRecordSplit) {
  split_off(nora, {events[2]}, 5'000);
  run(db_, "UPDATE people SET created_at = 6000 WHERE id = ?1", nora);  // as if the id now named a newer person
  EXPECT_EQ(redirect(nora, events[2]), SplitRedirect{});
}

TEST_F(SplitRedirectTest, ChainedSplitsAreFollowed) {
  const int64_t design = split_off(nora, {events[1], events[2]}, 5'000);
  const int64_t mobile = split_off(design, {events[2]}, 6'000);
  EXPECT_EQ(redirect(nora, events[2]), (SplitRedirect{Kind::Redirect, mobile}));
  EXPECT_EQ(redirect(nora, events[1]), (SplitRedirect{Kind::Redirect, design}));
}

TEST_F(SplitRedirectTest, ACycleOfBlocksEndsTheWalk) {
  const int64_t other = add_person("Other");
  run(db_,
      "INSERT INTO state_merge_blocks (id, state_table, kept_id, split_id, created_at) VALUES "
      "(1, 'people', ?1, ?2, 5000), (2, 'people', ?2, ?1, 5000)",
      nora, other);
  run(db_, "INSERT INTO state_split_events (block_id, event_id) VALUES (1, ?1), (2, ?1)", events[0]);
  // Sixteen steps back and forth end where they began.
  EXPECT_EQ(redirect(nora, events[0]), (SplitRedirect{Kind::Redirect, nora}));
}

}  // namespace
}  // namespace ombrix_memory::state_split
