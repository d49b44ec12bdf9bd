#include "ombrix_memory/screen_frames/recall.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ombrix_memory/screen_frames/test_fixture.h"

namespace ombrix_memory::screen_frames {
namespace {

using testing_support::FrameMemory;

struct HitView {
  int64_t frame_id;
  int64_t evidence_event_id;
  std::string text_source;

  bool operator==(const HitView&) const = default;
};

void PrintTo(const HitView& hit, std::ostream* out) {
  *out << "{" << hit.frame_id << ", " << hit.evidence_event_id << ", " << hit.text_source << "}";
}

class Recall : public FrameMemory {
 protected:
  std::vector<FrameRecallHit> search(std::string_view query, size_t limit, size_t excerpt_chars = 90) {
    auto hits = search_for_recall(db_, query, 0, 10'000, limit, excerpt_chars);
    EXPECT_TRUE(hits) << hits.error().to_string();
    return hits.value_or(std::vector<FrameRecallHit>{});
  }

  static std::vector<HitView> views(const std::vector<FrameRecallHit>& hits) {
    std::vector<HitView> out;
    for (const auto& hit : hits) {
      out.push_back({hit.frame_id, hit.evidence_event_id, std::string(text_source_name(hit.text_source))});
    }
    return out;
  }
};

TEST_F(Recall, RanksMatchingFramesFirstThenFillsWithTheNewestFramesThatCarryText) {
  const int64_t strong_ocr = add_event("screen_ocr", "invoice invoice invoice");
  const int64_t strong = add_frame({.created_at_ms = 100, .event_id = strong_ocr});
  const int64_t weak_ax = add_event("capture", "one invoice among many other words on this long page of text");
  const int64_t weak = add_frame({.created_at_ms = 200, .accessibility_event_id = weak_ax});
  const int64_t newest_ax = add_event("capture", "calendar");
  const int64_t newest = add_frame({.created_at_ms = 900, .event_id = add_event("screen_ocr", "calendar ocr"),
                                    .accessibility_event_id = newest_ax});
  add_frame({.created_at_ms = 800});  // no text at all
  const int64_t blank_ax_ocr = add_event("screen_ocr", "settings");
  const int64_t blank_ax = add_frame(
      {.created_at_ms = 700, .event_id = blank_ax_ocr, .accessibility_event_id = add_event("capture", " \n ")});
  const int64_t older_ocr = add_event("screen_ocr", "older");
  const int64_t older = add_frame({.created_at_ms = 600, .event_id = older_ocr});
  add_frame({.created_at_ms = 650, .event_id = add_event("screen_ocr", "own invoice"), .app = "ombrix"});

  EXPECT_EQ(views(search("invoice", 5)), (std::vector<HitView>{{strong, strong_ocr, "ocr"},
                                                                {weak, weak_ax, "accessibility"},
                                                                {newest, newest_ax, "accessibility"},
                                                                {blank_ax, blank_ax_ocr, "ocr"},
                                                                {older, older_ocr, "ocr"}}));
  EXPECT_EQ(views(search("invoice", 1)), (std::vector<HitView>{{strong, strong_ocr, "ocr"}}));
  EXPECT_TRUE(search("invoice", 0).empty());
}

TEST_F(Recall, AQueryWithoutConceptsGivesOnlyTheNewestFrames) {
  const int64_t ocr = add_event("screen_ocr", "an");
  const int64_t frame = add_frame({.created_at_ms = 100, .event_id = ocr});
  EXPECT_EQ(views(search("an", 3)), (std::vector<HitView>{{frame, ocr, "ocr"}}));
}

TEST_F(Recall, PrefersTheAccessibilityTextOnATieAndSkipsOtherSourcesInTheRanking) {
  const int64_t ocr = add_event("screen_ocr", "budget review");
  const int64_t ax = add_event("capture", "budget review");
  const int64_t tied = add_frame({.created_at_ms = 100, .event_id = ocr, .accessibility_event_id = ax});
  const int64_t shot_event = add_event("user_screenshot", "budget review notes");
  const int64_t shot = add_frame({.created_at_ms = 50, .event_id = shot_event});
  add_frame({.created_at_ms = 10, .event_id = add_event("capture", "budget review")});

  auto hits = search_for_recall(db_, "budget", 0, 10'000, 2, 90);
  ASSERT_TRUE(hits) << hits.error().to_string();
  EXPECT_EQ(views(*hits), (std::vector<HitView>{{tied, ax, "accessibility"}, {shot, shot_event, "ocr"}}));
  EXPECT_EQ((*hits)[1].source, "user_screenshot");
}

TEST(RecallHit, BuildsExcerptsOfBothTextsAndShowsTheEvidence) {
  FrameSummary frame;
  frame.id = 7;
  frame.created_at_ms = 70;
  frame.event_id = 3;
  frame.accessibility_event_id = 4;
  frame.app_bundle_id = "com.example.editor";
  frame.width = 10;
  frame.height = 20;
  frame.ocr_text = "ocr words";
  frame.source = "screen_ocr";
  frame.accessibility_text = "ax words";

  const FrameRecallHit by_ax =
      recall_hit_from_summary(frame, 4, RecallTextSource::Accessibility, "words", 100);
  EXPECT_EQ(by_ax.ocr_excerpt, "ocr words");
  EXPECT_EQ(by_ax.accessibility_excerpt, "ax words");
  EXPECT_EQ(by_ax.snippet, by_ax.accessibility_excerpt);
  EXPECT_EQ(by_ax.frame_id, 7);
  EXPECT_EQ(by_ax.event_id, 3);
  EXPECT_EQ(by_ax.evidence_event_id, 4);
  EXPECT_EQ(by_ax.app_bundle_id, "com.example.editor");

  const FrameRecallHit by_ocr = recall_hit_from_summary(frame, 3, RecallTextSource::Ocr, "words", 100);
  EXPECT_EQ(by_ocr.snippet, by_ocr.ocr_excerpt);

  frame.accessibility_text = "";
  const FrameRecallHit empty_ax =
      recall_hit_from_summary(frame, 4, RecallTextSource::Accessibility, "words", 100);
  EXPECT_EQ(empty_ax.snippet, empty_ax.ocr_excerpt);

  const FrameRecallHit nothing = recall_hit_from_summary(frame, 3, RecallTextSource::Ocr, "words", 0);
  EXPECT_EQ(nothing.snippet, "");
}

TEST(RecallHit, MarksOcrTextUnderAHundredCharactersAsShort) {
  struct Case {
    std::optional<int64_t> event_id;
    std::string ocr_text;
    bool is_short;
  };
  const Case cases[] = {
      {3, "  " + std::string(99, 'x') + "\n", true},
      {3, std::string(100, 'x'), false},
      {3, std::string(99, 'x') + "\u00e9", false},
      {3, "", true},
      {std::nullopt, "", false},
  };
  for (const auto& c : cases) {
    FrameSummary frame;
    frame.event_id = c.event_id;
    frame.ocr_text = c.ocr_text;
    EXPECT_EQ(recall_hit_from_summary(frame, 1, RecallTextSource::Ocr, "", 10).ocr_is_short,
              c.is_short)
        << c.ocr_text.size();
  }
}

}  // namespace
}  // namespace ombrix_memory::screen_frames
