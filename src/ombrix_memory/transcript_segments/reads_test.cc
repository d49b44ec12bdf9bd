#include "ombrix_memory/transcript_segments/reads.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ombrix_memory/testing/meeting_rows.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::transcript_segments {
namespace {

class TranscriptReadsTest : public testing::MeetingMemoryTest {
 protected:
  int64_t session = add_session("meeting", 1'000);

  template <class Row>
  static std::vector<std::string> texts(const std::vector<Row>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.text);
    return out;
  }

  std::vector<EditableSegment> page(std::optional<Position> cursor, bool forward, uint32_t limit) {
    auto rows = page_for_session(db_, session, cursor, forward, limit);
    EXPECT_TRUE(rows) << rows.error().to_string();
    return rows.value_or(std::vector<EditableSegment>{});
  }
};

TEST_F(TranscriptReadsTest, EachReadKeepsItsOwnRowsInTimeThenIdOrder) {
  // Inserted out of time order; "tied-b" shares its time with "tied-a" and was stored after it.
  add_segment(session, 300, "tied-a", "me", "asr_microphone");
  add_segment(session, 100, "notice", std::nullopt, "system_notice");
  add_segment(session, 300, "tied-b", "other", "asr_system");
  add_segment(session, 200, "excluded", "me", "asr_microphone", 1);
  add_segment(session, 400, "  ");
  add_segment(session, 500, "");
  add_segment(session, 600, "\t\n");
  add_segment(add_session("meeting", 1'000), 50, "other meeting");

  auto lines = for_session(db_, session);
  auto editable = editable_for_session(db_, session);
  auto stored = with_ids_for_session(db_, session);
  auto paged = page_for_session(db_, session, std::nullopt, false, 500);

  ASSERT_TRUE(lines && editable && stored && paged);
  using Texts = std::vector<std::string>;
  EXPECT_EQ(texts(*lines), (Texts{"notice", "tied-a", "tied-b", "  ", "", "\t\n"}));
  EXPECT_EQ(texts(*editable), (Texts{"notice", "excluded", "tied-a", "tied-b", "  ", "", "\t\n"}));
  EXPECT_EQ(texts(*stored), (Texts{"tied-a", "tied-b", "  ", "", "\t\n"}));
  // Blank means spaces only: a line of tabs and line feeds still shows in a page.
  EXPECT_EQ(texts(*paged), (Texts{"notice", "tied-a", "tied-b", "\t\n"}));
}

TEST_F(TranscriptReadsTest, RowsMapFieldForField) {
  const int64_t mic = add_segment(session, 100, "corrected", "me", "asr_microphone");
  testing::run(db_, "UPDATE transcript_segments SET original_text = 'first', edited_at = 777 WHERE id = ?1", mic);
  const int64_t system = add_segment(session, 200, "far", "other:3", "asr_system");
  const int64_t plain = add_segment(session, 300, "plain", std::nullopt, "asr");
  const int64_t excluded = add_segment(session, 400, "gone", "me", "system_notice", 1);

  auto editable = editable_for_session(db_, session);
  auto stored = with_ids_for_session(db_, session);
  auto lines = for_session(db_, session);

  ASSERT_TRUE(editable && stored && lines);
  EXPECT_EQ(*editable,
            (std::vector<EditableSegment>{
                {CaptureOrigin::Microphone, mic, 100, "me", "corrected", "first", 777, false},
                {CaptureOrigin::System, system, 200, "other:3", "far", std::nullopt, std::nullopt, false},
                {std::nullopt, plain, 300, std::nullopt, "plain", std::nullopt, std::nullopt, false},
                {std::nullopt, excluded, 400, "me", "gone", std::nullopt, std::nullopt, true},
            }));
  EXPECT_EQ(*stored, (std::vector<StoredSegment>{{mic, 100, "me", "corrected"},
                                                 {system, 200, "other:3", "far"},
                                                 {plain, 300, std::nullopt, "plain"}}));
  EXPECT_EQ(lines->front(), (SessionLine{100, "me", "corrected", 0.8}));
}

TEST_F(TranscriptReadsTest, PagesClampTheirLimit) {
  testing::run(db_, "BEGIN");
  for (int64_t ts = 0; ts < 501; ++ts) add_segment(session, ts, "line");
  testing::run(db_, "COMMIT");

  EXPECT_EQ(page(std::nullopt, false, 0).size(), 1u);
  EXPECT_EQ(page(std::nullopt, false, 501).size(), 500u);
  EXPECT_EQ(page(std::nullopt, false, UINT32_MAX).size(), 500u);
}

TEST_F(TranscriptReadsTest, PagesWithoutACursorStartAtTheEnd) {
  for (int64_t ts : {100, 200, 300, 400}) add_segment(session, ts, std::to_string(ts));

  EXPECT_EQ(texts(page(std::nullopt, false, 2)), (std::vector<std::string>{"300", "400"}));
  EXPECT_TRUE(page(std::nullopt, true, 2).empty());
}

TEST_F(TranscriptReadsTest, PagingEitherWayVisitsEveryRowOnceAcrossEqualTimes) {
  for (const char* text : {"a", "b", "c", "d", "e"}) add_segment(session, 100, text);
  add_segment(session, 50, "first");
  add_segment(session, 200, "last");
  const std::vector<std::string> all{"first", "a", "b", "c", "d", "e", "last"};

  for (uint32_t limit : {1u, 2u, 3u}) {
    SCOPED_TRACE(limit);
    std::vector<std::string> backward;
    std::optional<Position> cursor;
    for (auto rows = page(cursor, false, limit); !rows.empty(); rows = page(cursor, false, limit)) {
      const auto got = texts(rows);
      backward.insert(backward.begin(), got.begin(), got.end());
      cursor = Position{rows.front().ts, rows.front().id};
    }
    std::vector<std::string> forward;
    cursor = Position{INT64_MIN, INT64_MIN};
    for (auto rows = page(cursor, true, limit); !rows.empty(); rows = page(cursor, true, limit)) {
      for (const auto& text : texts(rows)) forward.push_back(text);
      cursor = Position{rows.back().ts, rows.back().id};
    }

    EXPECT_EQ(backward, all);
    EXPECT_EQ(forward, all);
  }
}

TEST_F(TranscriptReadsTest, ABadTextFailsTheWholeRead) {
  add_segment(session, 100, "fine");
  testing::run(db_, "UPDATE transcript_segments SET text = CAST(X'66FF' AS TEXT)");

  auto lines = for_session(db_, session);
  auto editable = editable_for_session(db_, session);
  auto stored = with_ids_for_session(db_, session);
  auto paged = page_for_session(db_, session, std::nullopt, false, 10);

  for (const auto& error : {lines.error(), editable.error(), stored.error(), paged.error()}) {
    EXPECT_EQ(error.kind(), sqlite::SqliteErrorKind::InvalidUtf8) << error.to_string();
  }
}

}  // namespace
}  // namespace ombrix_memory::transcript_segments
