#include "ombrix_core/daemon/db/capture/ingest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ombrix_core/daemon/db/capture/test_capture_memory.h"

namespace ombrix_core::daemon::db::capture {
namespace {

using ombrix_memory::testing::scalar_text;

// Stands in for the loops' candidate store and the panel: records what a new
// row handed over and answers the ids it is told to.
class RecordingSink final : public CandidateSink {
 public:
  struct Call {
    std::string operation;
    int64_t event_id;
    std::string text;
    int64_t event_ts_ms;
    int64_t now_ms;
  };

  std::vector<int64_t> extract_and_persist(const Db& db, std::string_view operation, int64_t event_id,
                                           std::string_view text, int64_t event_ts_ms, int64_t now_ms) override {
    // Runs after the capture step: the connection is free again.
    EXPECT_TRUE(db.connection()->try_lock().has_value());
    calls.push_back({std::string(operation), event_id, std::string(text), event_ts_ms, now_ms});
    return answer;
  }
  void world_state_changed() override { ++state_changes; }

  std::vector<int64_t> answer;
  std::vector<Call> calls;
  int state_changes = 0;
};

class IngestTest : public CaptureMemoryTest {
 protected:
  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
  Db ingest_ = with_candidate_sink(handle_, sink_);
};

// A token the redactor masks, behind a zero-width space.
constexpr std::string_view kSaid = "I'll send the deck by Friday. key sk-proj-AbCdEfGh\u200BIjKlMnOpQrSt";
constexpr std::string_view kSaidWithoutHidden = "I'll send the deck by Friday. key sk-proj-AbCdEfGhIjKlMnOpQrSt";

TEST_F(IngestTest, ANewRowHandsItsTextWithoutHiddenCharactersButUnredactedToTheCandidateStore) {
  struct Case {
    std::string_view name;
    std::string_view source;
    std::string_view operation;
  };
  const Case cases[] = {{"accessibility text", "capture", "extract.persist_candidates.capture"},
                        {"screen text", "screen_ocr", "extract.persist_candidates.text"}};
  sink_->answer = {41, 42};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink_->calls.clear();
    sink_->state_changes = 0;
    now_ += 10'000;
    const int64_t captured_at = now_;
    auto outcome = c.source == "capture"
                       ? ingest_exact_capture_event(ingest_, "text", "com.example.mail", "Inbox", kSaid, 2'000)
                       : ingest_text_event(ingest_, c.source, "com.example.mail", "Inbox", kSaid, 2'000, 2);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->touched);
    EXPECT_EQ(outcome->stored_candidates, (std::vector<int64_t>{41, 42}));
    ASSERT_EQ(sink_->calls.size(), 1u);
    const RecordingSink::Call& call = sink_->calls[0];
    EXPECT_EQ(call.operation, c.operation);
    EXPECT_EQ(call.event_id, outcome->event_id);
    EXPECT_EQ(call.text, kSaidWithoutHidden);
    EXPECT_EQ(call.event_ts_ms, captured_at);
    EXPECT_EQ(call.now_ms, captured_at);
    EXPECT_EQ(sink_->state_changes, 1);

    const std::string stored = scalar_text(db_, "SELECT content FROM event_log WHERE id = ?1", outcome->event_id);
    EXPECT_EQ(stored.find("sk-proj"), std::string::npos) << "the stored copy is redacted";
    EXPECT_EQ(scalar_text(db_, "SELECT source FROM event_log WHERE id = ?1", outcome->event_id), c.source);
    EXPECT_EQ(column("ts", outcome->event_id), captured_at);
  }
}

TEST_F(IngestTest, TouchedRowsAndRowsWithoutCandidatesLeaveTheStoreAndThePanelAlone) {
  auto first = ingest_exact_capture_event(ingest_, "text", "com.example.mail", "Inbox", "Lunch at noon?", 1'000);
  now_ += 2'000;
  auto repeat = ingest_exact_capture_event(ingest_, "text_delta", "com.example.mail", "Inbox", "Lunch at noon?", 1'000);
  ASSERT_TRUE(first && repeat);

  EXPECT_EQ(first->stored_candidates, std::vector<int64_t>());
  EXPECT_EQ(sink_->calls.size(), 1u) << "asked for the new row only";
  EXPECT_EQ(sink_->state_changes, 0) << "nothing stored: the panel is not told";
  EXPECT_EQ(*repeat, (IngestOutcome{first->event_id, true, {}}));

  refuse("INSERT");
  EXPECT_FALSE(ingest_text_event(ingest_, "screen_ocr", std::nullopt, std::nullopt, "Budget review", 0, std::nullopt));
  EXPECT_EQ(sink_->calls.size(), 1u) << "a failed write extracts nothing";
}

TEST_F(IngestTest, AccessibilityTextIsNeverCollapsedButScreenTextIs) {
  constexpr std::string_view kBody = "abcdefghijklmnopqrstuvwxyz";
  constexpr std::string_view kNearly = "abcdefghijklmnopqrstuvwxyz0";
  auto exact = ingest_exact_capture_event(ingest_, "text", "com.example.docs", "Plan", kBody, 0);
  auto exact_near = ingest_exact_capture_event(ingest_, "text_delta", "com.example.docs", "Plan", kNearly, 0);
  auto screen = ingest_text_event(ingest_, "screen_ocr", "com.example.docs", "Plan", kBody, 0, 1);
  auto screen_near = ingest_text_event(ingest_, "screen_ocr", "com.example.docs", "Plan", kNearly, 0, 1);
  ASSERT_TRUE(exact && exact_near && screen && screen_near);

  EXPECT_FALSE(exact_near->touched);
  EXPECT_EQ(scalar_text(db_, "SELECT kind FROM event_log WHERE id = ?1", exact_near->event_id), "text_delta");
  EXPECT_TRUE(screen_near->touched);
  EXPECT_EQ(screen_near->event_id, screen->event_id);
}

}  // namespace
}  // namespace ombrix_core::daemon::db::capture
