#include "ombrix_memory/state_edit/suppressions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ombrix_memory/testing/migrated_memory.h"

namespace ombrix_memory::state_edit {
namespace {

using state::StateTable;
using testing::column_texts;

TEST(SuppressionDigest, KeysTheTrimmedTextByTableWithNoOtherNormalisation) {
  // XXH64, seed 0, of "commitments" U+001F "send the deck".
  EXPECT_EQ(suppression_digest(StateTable::Commitments, "send the deck"), "42e22dc3d6335ae4");
  EXPECT_EQ(suppression_digest(StateTable::Commitments, " \t send the deck\n\u3000"), "42e22dc3d6335ae4");
  EXPECT_EQ(suppression_digest(StateTable::People, "person-2810"), "000e805e50363604") << "zero-padded";

  const std::string digest = suppression_digest(StateTable::Commitments, "send the deck");
  EXPECT_NE(suppression_digest(StateTable::Commitments, "Send the deck"), digest);
  EXPECT_NE(suppression_digest(StateTable::Commitments, "send  the deck"), digest);
  EXPECT_NE(suppression_digest(StateTable::OpenLoops, "send the deck"), digest);
}

class SuppressionTest : public testing::MigratedMemoryTest {
 protected:
  bool suppressed(StateTable table, std::string_view text, int64_t evidence_ts) {
    auto answer = is_suppressed(db_, table, text, evidence_ts);
    EXPECT_TRUE(answer) << answer.error().to_string();
    return answer.value_or(false);
  }

  void record(StateTable table, std::string_view text, SuppressionReason reason, int64_t at) {
    auto done = suppress(db_, table, text, reason, at);
    ASSERT_TRUE(done) << done.error().to_string();
  }

  std::vector<std::string> rows() {
    return column_texts(db_,
                        "SELECT state_table || ' ' || match_digest || ' ' || reason || ' ' || suppressed_at "
                        "FROM state_suppressions ORDER BY id");
  }
};

TEST_F(SuppressionTest, EvidenceAtOrBeforeTheSuppressionStaysSuppressed) {
  record(StateTable::Commitments, "send the deck", SuppressionReason::Deleted, 5000);
  EXPECT_TRUE(suppressed(StateTable::Commitments, "send the deck", 4000));
  EXPECT_TRUE(suppressed(StateTable::Commitments, "send the deck", 5000));
  EXPECT_FALSE(suppressed(StateTable::Commitments, "send the deck", 5001)) << "said again after the deletion";
  EXPECT_TRUE(suppressed(StateTable::Commitments, "  send the deck ", 5000));
  EXPECT_FALSE(suppressed(StateTable::Commitments, "Send the deck", 5000));
  EXPECT_FALSE(suppressed(StateTable::OpenLoops, "send the deck", 5000)) << "another table's belief";
  EXPECT_EQ(rows(), std::vector<std::string>{"commitments 42e22dc3d6335ae4 deleted 5000"})
      << "the digest, never the text";
}

TEST_F(SuppressionTest, SuppressingAgainTakesTheNewReasonButNeverMovesBackInTime) {
  record(StateTable::OpenLoops, "reply to Ann", SuppressionReason::Edited, 5000);
  record(StateTable::OpenLoops, "reply to Ann", SuppressionReason::Deleted, 3000);
  const std::string digest = suppression_digest(StateTable::OpenLoops, "reply to Ann");
  EXPECT_EQ(rows(), std::vector<std::string>{"open_loops " + digest + " deleted 5000"});
  EXPECT_TRUE(suppressed(StateTable::OpenLoops, "reply to Ann", 5000));

  record(StateTable::OpenLoops, "reply to Ann", SuppressionReason::Edited, 9000);
  EXPECT_EQ(rows(), std::vector<std::string>{"open_loops " + digest + " edited 9000"});
}

}  // namespace
}  // namespace ombrix_memory::state_edit
