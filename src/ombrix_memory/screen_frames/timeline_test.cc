#include "ombrix_memory/screen_frames/timeline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ombrix_memory/screen_frames/test_fixture.h"

namespace ombrix_memory::screen_frames {
namespace {

using testing_support::FrameMemory;

struct ExpressionCase {
  std::string text;
  std::optional<WordExpression> expected;
};

TEST(TimelineExpression, SearchesShortOrConceptlessTextWithAnEscapedLikePattern) {
  const ExpressionCase cases[] = {
      {"", std::nullopt},
      {" \t\u3000 ", std::nullopt},
      {"ab", WordExpression{"%ab%", true}},
      {"  ab  ", WordExpression{"%ab%", true}},
      {"5%_", WordExpression{"%5\\%\\_%", true}},
      // "off" is a full-text concept, so the whole text is searched by it, not by LIKE.
      {"50%_off", WordExpression{"\"off\"", false}},
      {"a\\b", WordExpression{"%a\\\\b%", true}},
      {"the", WordExpression{"%the%", true}},
      {"invoice", WordExpression{"\"invoice\"", false}},
      {"Quarterly invoice", WordExpression{"\"quarterly\" OR \"invoice\"", false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(timeline_expression(c.text), c.expected);
  }
}

TEST(TimelineAppFilter, KeepsNonBlankIdsAsGivenInCompactJson) {
  EXPECT_EQ(timeline_app_filter_json({}), std::nullopt);
  const std::vector<std::string> blank = {" ", ""};
  EXPECT_EQ(timeline_app_filter_json(blank), std::nullopt);
  const std::vector<std::string> apps = {"com.google.Chrome", "", " com.apple.Safari", "odd\"name\\\n"};
  EXPECT_EQ(timeline_app_filter_json(apps),
            "[\"com.google.Chrome\",\" com.apple.Safari\",\"odd\\\"name\\\\\\u000a\"]");
}

class Timeline : public FrameMemory {
 protected:
  std::vector<int64_t> page_ids(const TimelineQuery& query) {
    auto page = timeline_page(db_, query);
    EXPECT_TRUE(page) << page.error().to_string();
    std::vector<int64_t> ids;
    if (page) {
      for (const auto& frame : *page) ids.push_back(frame.id);
    }
    return ids;
  }

  int64_t count(std::string_view text, std::span<const std::string> apps = {}) {
    auto counted = timeline_count(db_, text, 0, 10'000, apps);
    EXPECT_TRUE(counted) << counted.error().to_string();
    return counted.value_or(-1);
  }
};

TEST_F(Timeline, PagesBothWaysFromAKeysetCursorAlwaysNewestFirst) {
  const int64_t a = add_frame({.created_at_ms = 100});
  const int64_t b = add_frame({.created_at_ms = 200});
  const int64_t c = add_frame({.created_at_ms = 200});
  const int64_t d = add_frame({.created_at_ms = 300});
  add_frame({.created_at_ms = 400, .app = "com.tavrel.ombrixai"});
  add_frame({.created_at_ms = 10'001});

  TimelineQuery query{.start_ms = 0, .end_ms = 10'000, .limit = 2};
  EXPECT_EQ(page_ids(query), (std::vector<int64_t>{d, c}));
  query.cursor = TimelineCursor{200, c};
  EXPECT_EQ(page_ids(query), (std::vector<int64_t>{b, a}));
  query.cursor = TimelineCursor{200, b};
  query.newer = true;
  EXPECT_EQ(page_ids(query), (std::vector<int64_t>{d, c}));
  query.cursor = std::nullopt;
  EXPECT_EQ(page_ids(query), (std::vector<int64_t>{b, a}));
  query.limit = UINT64_MAX;
  EXPECT_EQ(page_ids(query), (std::vector<int64_t>{d, c, b, a}));
  EXPECT_EQ(count(""), 4);
}

TEST_F(Timeline, WordsMatchEitherLinkedTextByFullTextOrLike) {
  const int64_t invoice_ocr = add_frame({.created_at_ms = 100, .event_id = add_event("screen_ocr", "quarterly invoice total")});
  const int64_t invoice_ax =
      add_frame({.created_at_ms = 200, .accessibility_event_id = add_event("capture", "the invoice draft")});
  const int64_t short_word = add_frame({.created_at_ms = 300, .event_id = add_event("screen_ocr", "go to 50%_off sale")});
  add_frame({.created_at_ms = 400, .event_id = add_event("screen_ocr", "nothing relevant since 2020")});
  add_frame({.created_at_ms = 500, .event_id = add_event("screen_ocr", "invoice of my own window"), .app = ""});
  add_frame({.created_at_ms = 600});

  TimelineQuery query{.start_ms = 0, .end_ms = 10'000, .text = "invoice", .limit = 10};
  EXPECT_EQ(page_ids(query), (std::vector<int64_t>{invoice_ax, invoice_ocr}));
  EXPECT_EQ(count("invoice"), 2);
  query.text = "0%_";
  EXPECT_EQ(page_ids(query), (std::vector<int64_t>{short_word}));
  EXPECT_EQ(count("0%_"), 1);
  query.text = "go";
  EXPECT_EQ(page_ids(query), (std::vector<int64_t>{short_word}));
  query.text = "invoice";
  query.cursor = TimelineCursor{200, invoice_ax};
  EXPECT_EQ(page_ids(query), (std::vector<int64_t>{invoice_ocr}));
  query.text = "   ";
  query.cursor = std::nullopt;
  EXPECT_EQ(page_ids(query).size(), 5u);
}

TEST_F(Timeline, WordsOnlyConsiderEventsLinkedFromTheWindow) {
  const int64_t inside = add_frame({.created_at_ms = 100, .event_id = add_event("screen_ocr", "invoice inside")});
  add_frame({.created_at_ms = 5'000, .event_id = add_event("screen_ocr", "invoice outside")});

  EXPECT_EQ(page_ids({.start_ms = 0, .end_ms = 1'000, .text = "invoice", .limit = 10}), (std::vector<int64_t>{inside}));
  EXPECT_EQ(page_ids({.start_ms = 2'000, .end_ms = 3'000, .text = "invoice", .limit = 10}), std::vector<int64_t>{});
}

TEST_F(Timeline, FiltersByExactApplicationIds) {
  const int64_t chrome = add_frame({.created_at_ms = 100, .app = "com.google.Chrome"});
  add_frame({.created_at_ms = 200, .app = "com.google.chrome"});
  const int64_t safari = add_frame({.created_at_ms = 300, .app = "com.apple.Safari"});
  add_frame({.created_at_ms = 400, .app = std::nullopt});

  const std::vector<std::string> only_chrome = {"com.google.Chrome"};
  EXPECT_EQ(page_ids({.start_ms = 0, .end_ms = 10'000, .apps = only_chrome, .limit = 10}),
            (std::vector<int64_t>{chrome}));
  EXPECT_EQ(count("", only_chrome), 1);
  const std::vector<std::string> two = {"com.apple.Safari", " ", "com.google.Chrome"};
  EXPECT_EQ(page_ids({.start_ms = 0, .end_ms = 10'000, .apps = two, .limit = 10}),
            (std::vector<int64_t>{safari, chrome}));
  const std::vector<std::string> blank = {" ", ""};
  EXPECT_EQ(page_ids({.start_ms = 0, .end_ms = 10'000, .apps = blank, .limit = 10}).size(), 4u);
  EXPECT_EQ(count("", blank), 4);
}

TEST_F(Timeline, AnEmptyWindowGivesAnEmptyPageAndAZeroCount) {
  add_frame({.created_at_ms = 100, .event_id = add_event("screen_ocr", "invoice")});
  for (std::string_view text : {"", "invoice", "in"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(page_ids({.start_ms = 200, .end_ms = 300, .text = text, .limit = 10}), std::vector<int64_t>{});
    auto counted = timeline_count(db_, text, 200, 300, {});
    ASSERT_TRUE(counted);
    EXPECT_EQ(*counted, 0);
  }
}

TEST_F(Timeline, ListsTheVisibleApplicationsOfTheWindowOnce) {
  for (const char* app : {"com.zeta.App", "com.apple.Safari", "com.zeta.App", "Com.beta.App", "ombrix"}) {
    add_frame({.created_at_ms = 100, .app = std::string(app)});
  }
  add_frame({.created_at_ms = 100, .app = std::nullopt});
  add_frame({.created_at_ms = 900, .app = "com.later.App"});

  auto apps = timeline_apps(db_, 0, 500);
  ASSERT_TRUE(apps) << apps.error().to_string();
  EXPECT_EQ(*apps, (std::vector<std::string>{"com.apple.Safari", "Com.beta.App", "com.zeta.App"}));
}

}  // namespace
}  // namespace ombrix_memory::screen_frames
