#include "ombrix_core/daemon/db/capture/read_counters.h"

#include <gtest/gtest.h>

#include <string>

#include "ombrix_core/daemon/db/capture/test_capture_memory.h"

namespace ombrix_core::daemon::db::capture {
namespace {

using ombrix_memory::event_log::EventSource;
using ombrix_memory::testing::run;

constexpr int64_t kHour = 3'600'000;
constexpr int64_t kTen = 1'768'471'200'000;  // 2026-01-15T10:00:00Z

class ReadCountersTest : public CaptureMemoryTest {
 protected:
  int64_t add(int64_t ts, std::string_view source = "capture",
              std::optional<std::string_view> app = std::string_view("com.example.mail")) {
    run(db_,
        "INSERT INTO event_log (ts, source, kind, app_bundle_id, content, content_hash, last_seen_at) "
        "VALUES (?1, ?2, 'text', ?3, 'body', '0123456789abcdef', ?1)",
        ts, source, app);
    return db_.last_insert_rowid();
  }
  // Makes every read of event_log fail, as a damaged table would.
  void break_reads() {
    run(db_, "ALTER TABLE event_log RENAME TO event_log_away");
  }
};

TEST_F(ReadCountersTest, EverCapturedCountsOnlyEventsFromTheEpochOnAndFailsTowardsTrue) {
  EXPECT_FALSE(has_ever_captured(handle_));
  add(-5);
  EXPECT_FALSE(has_ever_captured(handle_)) << "an event before the epoch is not a capture";
  add(0);
  EXPECT_TRUE(has_ever_captured(handle_));

  run(db_, "DELETE FROM event_log");
  break_reads();
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(has_ever_captured(handle_));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[memory] event_log.any_since failed: sqlite\n");
}

TEST_F(ReadCountersTest, RangesIncludeTheirStartExcludeTheirEndAndCountWholeUtcHours) {
  add(kTen);
  add(kTen + kHour - 1);
  add(kTen + kHour);
  add(kTen + 3 * kHour);
  struct Case {
    std::string_view name;
    int64_t from;
    int64_t to;
    int64_t events;
    int64_t hours;
  };
  const Case cases[] = {
      {"empty range", kTen, kTen, 0, 0},
      {"10:00:00.000 and 10:59:59.999: one hour", kTen, kTen + kHour, 2, 1},
      {"10:59:59.999 and 11:00:00.000: two hours", kTen + kHour - 1, kTen + kHour + 1, 2, 2},
      {"an event at the end is out", kTen + 1, kTen + 3 * kHour, 2, 2},
      {"everything", kTen, kTen + 4 * kHour, 4, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(events_count(handle_, c.from, c.to), c.events) << c.name;
    EXPECT_EQ(hours_covered(handle_, c.from, c.to), c.hours) << c.name;
  }
  EXPECT_EQ(handle_.health().faults_total(), 0u);

  break_reads();
  EXPECT_EQ(events_count(handle_, kTen, kTen + 4 * kHour), 0);
  EXPECT_EQ(hours_covered(handle_, kTen, kTen + 4 * kHour), 0);
  EXPECT_EQ(handle_.health().faults_total(), 2u);
}

TEST_F(ReadCountersTest, EventSourceTellsAMissingEventFromAFailedRead) {
  const int64_t mail = add(kTen, "capture");
  const int64_t screen = add(kTen, "screen_ocr", std::nullopt);

  EXPECT_EQ(event_source(handle_, mail), (EventSource{"capture", "com.example.mail"}));
  EXPECT_EQ(event_source(handle_, screen), (EventSource{"screen_ocr", std::nullopt}));
  EXPECT_EQ(event_source(handle_, screen + 1), std::nullopt);
  EXPECT_EQ(handle_.health().faults_total(), 0u) << "a missing event is no fault";

  break_reads();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(event_source(handle_, mail), std::nullopt);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[memory] events.source failed: sqlite\n");
}

}  // namespace
}  // namespace ombrix_core::daemon::db::capture
