#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ombrix_memory/event_log/batch_reads.h"
#include "ombrix_memory/event_log/hot_reads.h"
#include "ombrix_memory/event_log/range_reads.h"
#include "ombrix_memory/event_log/recent_reads.h"
#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::event_log {
namespace {

struct Row {
  int64_t ts;
  std::string source;
  std::string kind;
  std::string content;
  std::optional<std::string> app = std::nullopt;
};

int64_t add(sqlite::Connection& db, const Row& row) {
  testing::run(db,
               "INSERT INTO event_log (ts, source, kind, app_bundle_id, window_title, content, content_hash, "
               "last_seen_at, dwell_ms, display_id) VALUES (?1, ?2, ?3, ?4, 'Title', ?5, 'h-' || ?5, ?1, 7, 2)",
               row.ts, row.source, row.kind, row.app, row.content);
  return db.last_insert_rowid();
}

TEST(RangeReads, SplitMeetingsFromBatchesAndLeaveHandoffsOut) {
  testing::MigratedMemory memory;
  auto& db = memory.db();
  const int64_t late = add(db, {300, "capture", "text", "late capture", "com.example.app"});
  const int64_t meeting = add(db, {100, "meeting", "transcript", "standup"});
  const int64_t handoff = add(db, {150, "ai_session", "handoff", "hand-off"});
  const int64_t turn = add(db, {100, "ai_session", "message", "agent turn"});
  add(db, {400, "capture", "text", "out of range"});

  EXPECT_EQ(events_in_range(db, 100, 400).value(),
            (std::vector<EventText>{{meeting, "standup"}, {turn, "agent turn"}, {handoff, "hand-off"},
                                    {late, "late capture"}}));
  PartitionedEvents expected;
  expected.batch_texts = {{turn, "agent turn"}, {late, "late capture"}};
  expected.batch_metas = {{turn, 100, "ai_session", "message", std::nullopt, "Title"},
                          {late, 300, "capture", "text", "com.example.app", "Title"}};
  expected.meeting_texts = {{meeting, "standup"}};
  EXPECT_EQ(events_in_range_partitioned(db, 100, 400).value(), expected);

  EXPECT_TRUE(has_batch_eligible_in_range(db, 0, 1'000).value());
  EXPECT_FALSE(has_batch_eligible_in_range(db, 150, 151).value()) << "only a hand-off";
  testing::run(db, "DELETE FROM event_log WHERE id IN (?1, ?2)", turn, late);
  EXPECT_FALSE(has_batch_eligible_in_range(db, 0, 400).value()) << "only meeting and hand-off";

  EXPECT_EQ(count_in_range(db, 100, 400).value(), 2);
  EXPECT_EQ(count_source_in_range(db, "meeting", 0, 1'000).value(), 1);
  EXPECT_TRUE(any_since(db, 400).value());
  EXPECT_FALSE(any_since(db, 401).value());
  EXPECT_TRUE(any_before(db, 101).value());
  EXPECT_FALSE(any_before(db, 100).value());
}

TEST(RangeReads, HoursCoveredCountsClockHours) {
  testing::MigratedMemory memory;
  auto& db = memory.db();
  const int64_t eleven = 11 * 3'600'000;
  for (int64_t ts : {eleven - 1, eleven, eleven + 59 * 60'000}) add(db, {ts, "capture", "text", "t"});
  EXPECT_EQ(hours_covered(db, 0, eleven + 3'600'000).value(), 2);
}

TEST(PartitionEventsByIds, KeepsListOrderAndFailsWholeOnAnyBadEvent) {
  testing::MigratedMemory memory;
  auto& db = memory.db();
  const int64_t a = add(db, {200, "capture", "text", "first"});
  const int64_t b = add(db, {100, "meeting", "transcript", "second"});
  const int64_t c = add(db, {150, "slack", "message", "third"});

  const std::vector<int64_t> ids = {c, b, a};
  PartitionedEvents expected;
  expected.batch_texts = {{c, "third"}, {a, "first"}};
  expected.batch_metas = {{c, 150, "slack", "message", std::nullopt, "Title"},
                          {a, 200, "capture", "text", std::nullopt, "Title"}};
  expected.meeting_texts = {{b, "second"}};
  EXPECT_EQ(partition_events_by_ids(db, ids).value(), expected);

  const int64_t blank_source = add(db, {300, "", "text", "blank"});
  const int64_t long_kind = add(db, {300, "capture", std::string(4097, 'k'), "long"});
  const int64_t nul_title = add(db, {300, "capture", "text", "nul"});
  testing::run(db, "UPDATE event_log SET window_title = 'a' || char(0) || 'b' WHERE id = ?1", nul_title);
  for (int64_t bad : {a + 100, blank_source, long_kind, nul_title}) {
    const std::vector<int64_t> with_bad = {a, bad, c};
    auto read = partition_events_by_ids(db, with_bad);
    ASSERT_FALSE(read) << bad;
    const auto* unavailable = std::get_if<MemoryError::BatchInputUnavailable>(&read.error().value());
    ASSERT_NE(unavailable, nullptr) << bad << ": " << read.error().to_string();
    EXPECT_EQ(unavailable->event_id, bad);
  }
}

TEST(BatchEventText, CutsByCharactersAndSkipsIneligibleEvents) {
  testing::MigratedMemory memory;
  auto& db = memory.db();
  const int64_t japanese = add(db, {1, "capture", "text", "\u4f1a\u8b70\u306e\u30e1\u30e2"});
  const int64_t meeting = add(db, {1, "meeting", "transcript", "standup"});
  const int64_t handoff = add(db, {1, "ai_session", "handoff", "hand-off"});
  EXPECT_EQ(batch_event_text(db, japanese, 2).value(), (BatchEventText{japanese, "\u4f1a\u8b70"}));
  EXPECT_EQ(batch_event_text(db, japanese, UINT64_MAX).value(),
            (BatchEventText{japanese, "\u4f1a\u8b70\u306e\u30e1\u30e2"}));
  EXPECT_EQ(batch_event_text(db, meeting, 10).value(), (BatchEventText{meeting, std::nullopt}));
  EXPECT_EQ(batch_event_text(db, handoff, 10).value(), (BatchEventText{handoff, std::nullopt}));
  EXPECT_EQ(batch_event_text(db, 999, 10).value(), (BatchEventText{999, std::nullopt}));
}

TEST(HotEventById, ProjectsTheRowAndTreatsAMissingOneAsNone) {
  testing::MigratedMemory memory;
  auto& db = memory.db();
  const int64_t id = add(db, {5, "capture", "text", "\u00e9clair", "com.example.app"});
  auto found = hot_event_by_id(db, id);
  ASSERT_TRUE(found) << found.error().to_string();
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->id, id);
  EXPECT_EQ((*found)->app_bundle_id, "com.example.app");
  EXPECT_EQ((*found)->content, "\u00e9clair");
  EXPECT_EQ((*found)->content_chars, 6);
  EXPECT_FALSE((*found)->content_truncated);
  EXPECT_EQ(hot_event_by_id(db, id + 1).value(), std::nullopt);
}

TEST(RecentReads, NewestFirstWithTrimmedPreviewsAndScreenBodiesPerApplication) {
  testing::MigratedMemory memory;
  auto& db = memory.db();
  const int64_t older = add(db, {1, "capture", "text", "  old text", "com.example.a"});
  const int64_t newer = add(db, {2, "capture", "text", " \u00e9clair recipe ", "com.example.b"});
  const int64_t bare = add(db, {3, "capture", "text", "no app"});
  add(db, {4, "slack", "message", "elsewhere", "com.example.a"});

  auto previews = recent_previews_by_source(db, "capture", 2, 0);
  ASSERT_TRUE(previews);
  ASSERT_EQ(previews->size(), 2u);
  EXPECT_EQ((*previews)[0].id, bare);
  EXPECT_EQ((*previews)[0].preview, "n");
  EXPECT_EQ((*previews)[1], (RecentEventPreview{newer, 2, "com.example.b", "Title", "", 15, 7, 2}))
      << "a one-character preview of white space trims to nothing";
  EXPECT_EQ(recent_previews_by_source(db, "capture", 1, 8).value().front().preview, "no app");
  EXPECT_EQ(recent_ids_by_source(db, "capture", 10).value(), (std::vector<int64_t>{bare, newer, older}));

  EXPECT_EQ(recent_bodies_for_collapse(db, "capture", "com.example.a", 10).value(),
            (std::vector<HashedBody>{{"h-  old text", "  old text"}}));
  EXPECT_EQ(recent_bodies_for_collapse(db, "capture", std::nullopt, 10).value(),
            (std::vector<HashedBody>{{"h-no app", "no app"}}));
  EXPECT_EQ(recent_bodies_for_collapse(db, "slack", "com.example.zzz", 10).value(),
            (std::vector<HashedBody>{{"h-elsewhere", "elsewhere"}}))
      << "the application only narrows screen sources";
}

}  // namespace
}  // namespace ombrix_memory::event_log
