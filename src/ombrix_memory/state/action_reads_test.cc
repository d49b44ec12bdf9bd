#include "ombrix_memory/state/action_reads.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ombrix_memory/sqlite/transaction.h"
#include "ombrix_memory/testing/state_rows.h"

namespace ombrix_memory::state {
namespace {

using testing::run;
using testing::scalar_text;

constexpr int64_t kAll = std::numeric_limits<int64_t>::max();

class ActionReadsTest : public testing::StateMemoryTest {
 protected:
  int64_t supported_commitment(std::string_view description, double confidence = 0.7, int64_t last_evidence_at = 100) {
    const int64_t id = add_commitment(description, confidence, "open", last_evidence_at);
    link("commitments", id, add_event(std::string(description) + " soon"), std::string(description));
    return id;
  }

  int64_t supported_loop(std::string_view description, std::string_view status = "open",
                         std::optional<int64_t> counterparty = std::nullopt) {
    const int64_t id = add_open_loop(description, status, counterparty);
    link("open_loops", id, add_event(std::string(description) + " please"));
    return id;
  }

  std::vector<int64_t> commitment_ids(const std::optional<AdmittedIds>& admitted = std::nullopt, int64_t limit = kAll) {
    auto rows = commitments_where_limit_admitted(db_, "?1 = 1", 1, admitted, limit);
    EXPECT_TRUE(rows) << rows.error().to_string();
    std::vector<int64_t> ids;
    for (const CommitmentRow& row : rows.value_or(std::vector<CommitmentRow>{})) ids.push_back(row.id);
    return ids;
  }

  std::optional<CommitmentRow> commitment(int64_t id) {
    auto row = get_commitment(db_, id);
    EXPECT_TRUE(row) << row.error().to_string();
    return row.value_or(std::nullopt);
  }

  std::optional<OpenLoopRow> loop(int64_t id) {
    auto row = get_open_loop(db_, id);
    EXPECT_TRUE(row) << row.error().to_string();
    return row.value_or(std::nullopt);
  }
};

TEST_F(ActionReadsTest, RowsStandOnTheirFirstSupportedSourceOrOnThePin) {
  const int64_t backed = supported_commitment("send the deck");
  const int64_t backing_event = add_event("please send the deck");
  link("commitments", backed, backing_event);
  const int64_t stale = add_commitment("book the room");
  link("commitments", stale, add_event("the room is booked"), "book the room");
  const int64_t pinned = add_commitment("call Ann");
  pin("commitments", pinned);
  const int64_t reworded = supported_commitment("pay the invoice");
  pin("commitments", reworded, /*wording_edited=*/true);

  const std::optional<CommitmentRow> row = commitment(backed);
  ASSERT_TRUE(row);
  EXPECT_LT(*row->evidence_event_id, backing_event) << "the lowest supported event";
  EXPECT_EQ(commitment(stale), std::nullopt);
  ASSERT_TRUE(commitment(pinned));
  EXPECT_EQ(commitment(pinned)->evidence_event_id, std::nullopt);
  ASSERT_TRUE(commitment(reworded));
  EXPECT_EQ(commitment(reworded)->evidence_event_id, std::nullopt)
      << "old evidence never vouches for words the user rewrote";
  EXPECT_EQ(commitment_ids(), (std::vector<int64_t>{reworded, pinned, backed}));
}

TEST_F(ActionReadsTest, AnOpenDisputeWithALiveCommitmentCapsTheShownConfidence) {
  struct Case {
    std::string name;
    std::string other_side;  // SQL assignments applied to the other commitment
    std::string dispute_status;
    bool pinned;
    double shown;
  };
  const Case cases[] = {
      {"both live", "status = 'open'", "open", false, 0.79},
      {"other side overdue", "status = 'overdue'", "open", false, 0.79},
      {"other side aged", "aged_at = 5", "open", false, 0.9},
      {"other side merged", "merged_into = 1", "open", false, 0.9},
      {"other side done", "status = 'done'", "open", false, 0.9},
      {"other side unsure", "confidence = 0.4", "open", false, 0.9},
      {"dispute resolved", "status = 'open'", "resolved", false, 0.9},
      {"the user pinned it", "status = 'open'", "open", true, 0.9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t shown = supported_commitment("ship v2", 0.9);
    const int64_t other = supported_commitment("ship v2 later", 0.9);
    run(db_, "UPDATE commitments SET " + c.other_side + " WHERE id = ?1", other);
    if (c.pinned) pin("commitments", shown);
    run(db_,
        "INSERT INTO state_disputes (state_table, field, earlier_id, later_id, status, created_at) "
        "VALUES ('commitments', 'due_at', ?1, ?2, ?3, 1)",
        other, shown, c.dispute_status);

    const std::optional<CommitmentRow> row = commitment(shown);
    ASSERT_TRUE(row);
    EXPECT_DOUBLE_EQ(row->confidence, c.shown);
    EXPECT_EQ(scalar_text(db_, "SELECT CAST(confidence AS TEXT) FROM commitments WHERE id = ?1", shown), "0.9")
        << "the cap is shown, never stored";
  }
}

TEST_F(ActionReadsTest, FiltersParametersLimitsAndTheAdmittedSet) {
  const int64_t a = supported_commitment("alpha", 0.7, 300);
  const int64_t b = supported_commitment("bravo", 0.7, 200);
  const int64_t c = supported_commitment("charlie", 0.7, 100);
  run(db_, "UPDATE commitments SET horizon = 'same_day' WHERE id = ?1", c);

  EXPECT_EQ(commitment_ids(), (std::vector<int64_t>{c, a, b})) << "same-day first, then the newest evidence";
  EXPECT_EQ(commitment_ids(std::nullopt, 2), (std::vector<int64_t>{c, a}));
  EXPECT_EQ(commitment_ids(std::nullopt, -5), std::vector<int64_t>{});
  EXPECT_EQ(commitment_ids(AdmittedIds{a, b}), (std::vector<int64_t>{a, b}));
  EXPECT_EQ(commitment_ids(AdmittedIds{}), std::vector<int64_t>{});

  const auto newer = commitments_where_limit_admitted(db_, "last_evidence_at >= ?1", 200, std::nullopt, kAll);
  ASSERT_TRUE(newer) << newer.error().to_string();
  ASSERT_EQ(newer->size(), 2u);
  EXPECT_EQ(newer->at(0).id, a);

  const auto widened = commitments_where_limit_admitted(db_, "?1 = 1 OR description = ''", 1, AdmittedIds{b}, kAll);
  ASSERT_TRUE(widened) << widened.error().to_string();
  ASSERT_EQ(widened->size(), 1u) << "a filter cannot reach past the admitted set";
  EXPECT_EQ(widened->front().id, b);

  const auto without_parameter = commitments_where_limit_admitted(db_, "status = 'open'", 1, std::nullopt, kAll);
  ASSERT_FALSE(without_parameter);
  EXPECT_EQ(without_parameter.error().kind(), sqlite::SqliteErrorKind::InvalidParameterCount);
  EXPECT_FALSE(commitments_where_limit_admitted(db_, "no_such_column = ?1", 1, std::nullopt, kAll));
}

TEST_F(ActionReadsTest, ReadsNestInsideTheCallersTransaction) {
  const int64_t a = supported_commitment("alpha");
  auto outer = sqlite::Transaction::begin(db_);
  ASSERT_TRUE(outer);
  EXPECT_EQ(commitment_ids(), std::vector<int64_t>{a});
  EXPECT_FALSE(db_.is_autocommit());
  ASSERT_TRUE(std::move(*outer).commit());
}

TEST_F(ActionReadsTest, ListsHoldEveryLiveRowWhateverItsStatus) {
  const int64_t open = supported_loop("answer Bo");
  const int64_t closed = supported_loop("answer Cy", "closed");
  const int64_t aged = supported_loop("answer Di", "closed");
  const int64_t merged = supported_loop("answer Bo again");
  run(db_, "UPDATE open_loops SET aged_at = 7 WHERE id = ?1", aged);
  run(db_, "UPDATE open_loops SET merged_into = ?2 WHERE id = ?1", merged, open);
  run(db_, "UPDATE open_loops SET last_evidence_at = id");

  const auto loops = list_open_loops(db_);
  ASSERT_TRUE(loops) << loops.error().to_string();
  ASSERT_EQ(loops->size(), 2u);
  EXPECT_EQ(loops->at(0).id, closed);
  EXPECT_EQ(loops->at(1).id, open);
  ASSERT_TRUE(loop(aged)) << "read by id, an aged loop still shows";
  EXPECT_EQ(loop(aged)->status, "closed");

  const int64_t done = supported_commitment("ship it");
  run(db_, "UPDATE commitments SET status = 'done' WHERE id = ?1", done);
  const int64_t retired = supported_commitment("ship it twice");
  run(db_, "UPDATE commitments SET aged_at = 9 WHERE id = ?1", retired);
  const auto commitments = list_commitments(db_);
  ASSERT_TRUE(commitments) << commitments.error().to_string();
  ASSERT_EQ(commitments->size(), 1u);
  EXPECT_EQ(commitments->front().status, "done");
}

TEST_F(ActionReadsTest, LoopsCarryTheCounterpartysFirstAddressOnlyOutsideAScopedRead) {
  struct Case {
    std::string name;
    std::optional<std::string> emails;
    std::optional<std::string> first;
  };
  const Case cases[] = {
      {"first text element", R"([7, null, "bo@example.com", "b@example.org"])", "bo@example.com"},
      {"no text element", "[1, 2]", std::nullopt},
      {"empty array", "[]", std::nullopt},
      {"an object", R"({"a": "bo@example.com"})", std::nullopt},
      {"a bare string", R"("bo@example.com")", std::nullopt},
      {"broken JSON", "[\"bo@example.com\"", std::nullopt},
      {"NULL", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t bo = add_person("Bo");
    run(db_, "UPDATE people SET emails = ?2 WHERE id = ?1", bo, c.emails);
    const int64_t id = supported_loop("answer Bo", "open", bo);
    ASSERT_TRUE(loop(id));
    EXPECT_EQ(loop(id)->counterparty_email, c.first);

    const auto scoped = open_loops_where_limit_admitted(db_, "id = ?1", id, kDisplayOrder, AdmittedIds{id}, kAll);
    ASSERT_TRUE(scoped) << scoped.error().to_string();
    ASSERT_EQ(scoped->size(), 1u);
    EXPECT_EQ(scoped->front().counterparty_email, std::nullopt);
  }
  ASSERT_TRUE(loop(supported_loop("answer nobody")));
  EXPECT_EQ(loop(supported_loop("answer nobody"))->counterparty_email, std::nullopt);
}

TEST_F(ActionReadsTest, LoopsBackedOnlyByTheLocalMailClassifierAreMarkedUnlessPinned) {
  const int64_t local = supported_loop("reply to the landlord");
  const int64_t batch = supported_loop("reply to the bank");
  const int64_t pinned = supported_loop("reply to the school");
  pin("open_loops", pinned);
  const int64_t mail = add_event("mail thread", 1, "gmail", std::nullopt);
  run(db_,
      "INSERT INTO mail_triage (thread_key, latest_event_id, label_key, bucket, attention, confidence, stage, "
      "open_loop_id, classified_at_ms, updated_at_ms) VALUES "
      "('gmail:a', ?1, 'people', 'important', 'needs_reply', 0.9, 'local', ?2, 1, 1), "
      "('gmail:b', ?1, 'people', 'important', 'needs_reply', 0.9, 'batch', ?3, 1, 1), "
      "('gmail:c', ?1, 'people', 'important', 'needs_reply', 0.9, 'local', ?4, 1, 1)",
      mail, local, batch, pinned);

  EXPECT_EQ(loop(local)->mail_triage_local, true);
  EXPECT_EQ(loop(batch)->mail_triage_local, false);
  EXPECT_EQ(loop(pinned)->mail_triage_local, false);
}

}  // namespace
}  // namespace ombrix_memory::state
