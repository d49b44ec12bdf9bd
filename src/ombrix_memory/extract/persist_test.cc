#include "ombrix_memory/extract/persist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ombrix_memory/testing/state_rows.h"

namespace ombrix_memory::extract {
namespace {

using testing::run;
using testing::scalar_int;
using testing::scalar_text;

class PersistCandidatesTest : public testing::StateMemoryTest {
 protected:
  std::vector<int64_t> persist(int64_t event_id, const std::vector<Candidate> &candidates) {
    auto written = persist_candidates_deduped(db_, event_id, candidates, 4000, 5000);
    EXPECT_TRUE(written) << (written ? "" : written.error().to_string());
    return written.value_or(std::vector<int64_t>{});
  }

  int64_t links(std::string_view table, int64_t row_id) {
    return scalar_int(db_,
                      "SELECT count(*) FROM state_provenance WHERE state_table "
                      "= ?1 AND state_id = ?2",
                      table, row_id);
  }
};

const Commitment kSendDeck{"I'll send the deck", std::nullopt, 0.35, Direction::Mine};
const OpenLoop kWaitingInvoice{"Waiting for the invoice", std::nullopt, 0.35, LoopKind::WaitingOnThem};

TEST_F(PersistCandidatesTest, NewCandidatesBecomeRowsWithTheEventAsEvidence) {
  const int64_t event = add_event("I'll send the deck. Waiting for the invoice.");
  const std::vector<int64_t> ids = persist(event, {kSendDeck, kWaitingInvoice});
  ASSERT_EQ(ids.size(), 2u);

  EXPECT_EQ(scalar_text(db_,
                        "SELECT direction || '|' || description || '|' || "
                        "status FROM commitments WHERE id = ?1",
                        ids[0]),
            "mine|I'll send the deck|open");
  EXPECT_EQ(scalar_text(db_,
                        "SELECT kind || '|' || opened_at || '|' || created_at "
                        "FROM open_loops WHERE id = ?1",
                        ids[1]),
            "waiting_on_them|4000|5000");
  EXPECT_EQ(scalar_text(db_,
                        "SELECT quote FROM state_provenance WHERE state_table "
                        "= 'commitments' AND state_id = ?1",
                        ids[0]),
            "I'll send the deck");
}

TEST_F(PersistCandidatesTest, ASecondSightingAddsEvidenceToTheOpenRowThatSaysTheSame) {
  const int64_t first = add_event("I'll send the deck.");
  const int64_t second = add_event("I'll send the deck.", 2000);
  const int64_t row = persist(first, {kSendDeck}).at(0);

  EXPECT_EQ(persist(second, {kSendDeck}), std::vector<int64_t>{row});
  EXPECT_EQ(persist(second, {kSendDeck}), std::vector<int64_t>{row});
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM commitments"), 1);
  EXPECT_EQ(links("commitments", row), 2) << "one link per event, however often it is seen";

  run(db_, "UPDATE commitments SET status = 'done' WHERE id = ?1", row);
  const int64_t third = add_event("I'll send the deck.", 3000);
  EXPECT_NE(persist(third, {kSendDeck}), std::vector<int64_t>{row}) << "a closed row is not reopened by its wording";

  const Commitment theirs{"I'll send the deck", std::nullopt, 0.3, Direction::Theirs};
  EXPECT_EQ(persist(third, {theirs}).size(), 1u);
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM commitments WHERE direction = 'theirs'"), 1)
      << "the direction is part of what a row is";
}

TEST_F(PersistCandidatesTest, DropsWhatCannotStandAsARow) {
  const int64_t event = add_event("text");
  const std::vector<Candidate> dropped = {
      Commitment{std::string(201, 'x'), std::nullopt, 0.35, Direction::Mine},
      Commitment{"\u200B", std::nullopt, 0.35, Direction::Mine},
      Commitment{"I'll send the deck", std::string("I'll send the deck"), 0.35, Direction::Mine},
      OpenLoop{"Waiting for the invoice", std::nullopt, 0.8, LoopKind::WaitingOnThem},
  };
  EXPECT_EQ(persist(event, dropped), std::vector<int64_t>{});
  EXPECT_EQ(persist(event, {Commitment{std::string(200, 'x'), std::nullopt, 0.35, Direction::Mine}}).size(), 1u);
}

TEST_F(PersistCandidatesTest, AFailureEndsTheListWithItsError) {
  const int64_t event = add_event("text");
  run(db_,
      "CREATE TRIGGER refuse_loops BEFORE INSERT ON open_loops BEGIN "
      "SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_FALSE(persist_candidates_deduped(db_, event, std::vector<Candidate>{kSendDeck, kWaitingInvoice}, 1, 2));
}

}  // namespace
}  // namespace ombrix_memory::extract
