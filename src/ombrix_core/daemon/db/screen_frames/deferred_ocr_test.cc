#include "ombrix_core/daemon/db/screen_frames/deferred_ocr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ombrix_core/daemon/db/screen_frames/test_fixture.h"
#include "ombrix_core/panel_events.h"

namespace ombrix_core::daemon::db::screen_frames {
namespace {

using ombrix_memory::testing::run;
using ombrix_memory::testing::scalar_int;
using ombrix_memory::testing::scalar_text;
using testing_support::kNow;

constexpr std::string_view kSaid = "I'll send the invoice by Friday.\nQuarterly planning notes";

class DeferredOcr : public testing_support::FrameHandleTest {
 protected:
  int64_t events() { return scalar_int(db_, "SELECT count(*) FROM event_log"); }
  int64_t candidate_rows() {
    return scalar_int(db_, "SELECT (SELECT count(*) FROM commitments) + (SELECT count(*) FROM open_loops)");
  }
  std::string links(int64_t frame) {
    return scalar_text(db_,
                       "SELECT ifnull(event_id, 'none') || '|' || ifnull(screen_text_event_id, 'none') "
                       "FROM screen_frames WHERE id = ?1",
                       frame);
  }
  int64_t ocr_event(int64_t frame) {
    return scalar_int(db_, "SELECT event_id FROM screen_frames WHERE id = ?1", frame);
  }
  int64_t screen_text_event(int64_t frame) {
    return scalar_int(db_, "SELECT screen_text_event_id FROM screen_frames WHERE id = ?1", frame);
  }
};

TEST_F(DeferredOcr, StoresBothEventsLinksThemAndKeepsTheCandidatesAsTheirEvidence) {
  const int64_t captured_at = kNow - 60'000;
  const int64_t frame = add_frame({.created_at_ms = captured_at});
  ASSERT_TRUE(ingest_deferred_screen_ocr(handle_, frame, captured_at, kSaid));

  const int64_t ocr = ocr_event(frame);
  const int64_t text = screen_text_event(frame);
  EXPECT_NE(ocr, text);
  for (auto [id, source] : {std::pair{ocr, "screen_ocr"}, std::pair{text, "screen_text"}}) {
    EXPECT_EQ(scalar_text(db_,
                          "SELECT source || '|' || kind || '|' || ts || '|' || app_bundle_id || '|' || window_title "
                          "|| '|' || display_id || '|' || content FROM event_log WHERE id = ?1",
                          id),
              std::string(source) + "|text|" + std::to_string(captured_at) + "|com.example.editor|Window|1|" +
                  std::string(kSaid));
  }
  EXPECT_EQ(scalar_text(db_, "SELECT direction || '|' || description FROM commitments"),
            "mine|I'll send the invoice by Friday");
  EXPECT_EQ(scalar_int(
                db_, "SELECT count(*) FROM state_provenance WHERE state_table = 'commitments' AND event_id IN (?1, ?2)",
                ocr, text),
            2)
      << "one commitment, with each event as its evidence";
  EXPECT_EQ(faults(), 0u);
}

TEST_F(DeferredOcr, WritesNothingForAFrameThatIsGoneChangedAlreadyReadOrOurOwn) {
  const int64_t earlier = add_event("screen_ocr", "read before");
  struct Case {
    std::string_view name;
    int64_t frame;
    int64_t created_at_ms;
  };
  const Case cases[] = {
      {"never stored", 999, kNow},
      {"captured at another time", add_frame({.created_at_ms = kNow}), kNow - 1},
      {"has its OCR event", add_frame({.created_at_ms = kNow, .event_id = earlier}), kNow},
      {"shows this program", add_frame({.created_at_ms = kNow, .app = "com.tavrel.ombrixai"}), kNow},
  };
  const int64_t before = events();
  for (const Case& c : cases) {
    EXPECT_TRUE(ingest_deferred_screen_ocr(handle_, c.frame, c.created_at_ms, kSaid)) << c.name;
    EXPECT_EQ(events(), before) << c.name;
  }
  EXPECT_EQ(candidate_rows(), 0);
  EXPECT_EQ(faults(), 0u);
}

TEST_F(DeferredOcr, ALinkTakenByAnotherWriterUndoesTheEventsItWrote) {
  struct Case {
    std::string_view name;
    std::string_view trigger;
  };
  const Case cases[] = {
      {"the OCR link",
       "CREATE TRIGGER lost BEFORE UPDATE OF event_id ON screen_frames BEGIN SELECT RAISE(IGNORE); END"},
      {"the screen-text link",
       "CREATE TRIGGER lost BEFORE UPDATE OF screen_text_event_id ON screen_frames BEGIN SELECT RAISE(IGNORE); END"},
  };
  for (const Case& c : cases) {
    const int64_t frame = add_frame({.created_at_ms = kNow});
    run(db_, c.trigger);
    const int64_t before = events();
    EXPECT_TRUE(ingest_deferred_screen_ocr(handle_, frame, kNow, kSaid)) << c.name;
    EXPECT_EQ(events(), before) << c.name;
    EXPECT_EQ(links(frame), "none|none") << c.name;
    run(db_, "DROP TRIGGER lost");
  }
  EXPECT_EQ(candidate_rows(), 0);
}

TEST_F(DeferredOcr, AFailedWriteLeavesNothingAndANoteUnderItsName) {
  const int64_t frame = add_frame({.created_at_ms = kNow});
  run(db_, "CREATE TRIGGER broken BEFORE UPDATE OF event_id ON screen_frames BEGIN SELECT RAISE(ABORT, 'x'); END");
  const int64_t before = events();
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(ingest_deferred_screen_ocr(handle_, frame, kNow, kSaid));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(events(), before);
  EXPECT_EQ(links(frame), "none|none");
  EXPECT_EQ(faults(), 1u);
  EXPECT_NE(log.find("[memory] screen_frames.ingest_deferred_ocr failed: constraint"), std::string::npos) << log;
}

TEST_F(DeferredOcr, TextWithoutALongWordGetsNoScreenTextCopy) {
  const int64_t copy = add_event("screen_text", "an earlier copy");
  const int64_t frame = add_frame({.created_at_ms = kNow});
  run(db_, "UPDATE screen_frames SET screen_text_event_id = ?2 WHERE id = ?1", frame, copy);
  ASSERT_TRUE(ingest_deferred_screen_ocr(handle_, frame, kNow, "ok 42 on it"));
  EXPECT_EQ(scalar_text(db_, "SELECT source FROM event_log WHERE id = ?1", ocr_event(frame)), "screen_ocr");
  EXPECT_EQ(screen_text_event(frame), copy);
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM event_log WHERE source = 'screen_text'"), 1);
}

TEST_F(DeferredOcr, ANearRepeatOfARecentBodyTouchesItsRowAndStoresNoCandidatesAgain) {
  const std::string said = std::string(kSaid) + " for the whole team, with the budget figures attached.";
  std::string repeat = said;
  repeat.back() = '!';  // one character of a long text: similarity above 0.98
  const int64_t first = add_frame({.created_at_ms = kNow - 120'000});
  const int64_t second = add_frame({.created_at_ms = kNow - 60'000});
  ASSERT_TRUE(ingest_deferred_screen_ocr(handle_, first, kNow - 120'000, said));
  const int64_t evidence = scalar_int(db_, "SELECT count(*) FROM state_provenance");

  ASSERT_TRUE(ingest_deferred_screen_ocr(handle_, second, kNow - 60'000, repeat));
  EXPECT_EQ(ocr_event(second), ocr_event(first));
  EXPECT_EQ(screen_text_event(second), screen_text_event(first));
  EXPECT_EQ(scalar_text(db_, "SELECT content FROM event_log WHERE id = ?1", ocr_event(first)), said)
      << "the touched row keeps its text";
  EXPECT_EQ(scalar_int(db_, "SELECT last_seen_at FROM event_log WHERE id = ?1", ocr_event(first)), kNow - 60'000);
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM state_provenance"), evidence);
}

TEST_F(DeferredOcr, AFailedCandidateStoreDoesNotFailTheCall) {
  const int64_t frame = add_frame({.created_at_ms = kNow});
  run(db_, "CREATE TRIGGER refused BEFORE INSERT ON commitments BEGIN SELECT RAISE(ABORT, 'x'); END");
  EXPECT_TRUE(ingest_deferred_screen_ocr(handle_, frame, kNow, kSaid));
  EXPECT_NE(links(frame), "none|none");
  EXPECT_EQ(candidate_rows(), 0);
  EXPECT_EQ(faults(), 0u);
}

// The parts a coalescer delivered, for a test to wait on: it waits for the
// coalescer's thread to hand them over, never for time to pass.
class DeliveredParts {
 public:
  void add(const std::vector<panel_events::PanelPart>& parts) {
    {
      std::lock_guard lock(mutex_);
      parts_.insert(parts.begin(), parts.end());
    }
    changed_.notify_all();
  }
  // True once every one of `wanted` was delivered; false if the thread never
  // delivers them (a generous bound, so a broken build fails instead of hanging).
  bool wait_for(const std::set<panel_events::PanelPart>& wanted) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] {
      return std::includes(parts_.begin(), parts_.end(), wanted.begin(), wanted.end());
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<panel_events::PanelPart> parts_;
};

// Points the process's coalescer at `coalescer` until the end of the scope,
// whatever another test of this process installed before.
class ScopedGlobalCoalescer {
 public:
  explicit ScopedGlobalCoalescer(const panel_events::Coalescer& coalescer)
      : previous_(panel_events::GLOBAL.exchange(&coalescer)) {}
  ScopedGlobalCoalescer(const ScopedGlobalCoalescer&) = delete;
  ScopedGlobalCoalescer& operator=(const ScopedGlobalCoalescer&) = delete;
  ~ScopedGlobalCoalescer() { panel_events::GLOBAL.store(previous_); }

 private:
  const panel_events::Coalescer* previous_;
};

panel_events::Duration no_delay(panel_events::PanelPart) { return panel_events::Duration::zero(); }

TEST_F(DeferredOcr, NewCandidateRowsTellThePanel) {
  auto delivered = std::make_shared<DeliveredParts>();
  // Without delays the coalescer hands each part over at once: the panel's own
  // delays are the coalescer's concern, whether it was told is this one's.
  auto coalescer = panel_events::Coalescer::with_delays(
      [delivered](const std::vector<panel_events::PanelPart>& parts) { delivered->add(parts); }, no_delay);
  ASSERT_TRUE(coalescer.has_value());
  const ScopedGlobalCoalescer installed(*coalescer);

  const int64_t frame = add_frame({.created_at_ms = kNow});
  ASSERT_TRUE(ingest_deferred_screen_ocr(handle_, frame, kNow, kSaid));
  EXPECT_TRUE(delivered->wait_for({panel_events::PanelPart::State, panel_events::PanelPart::Status}));
}

}  // namespace
}  // namespace ombrix_core::daemon::db::screen_frames
