#include "ombrix_memory/event_log/write.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ombrix_memory/due.h"
#include "ombrix_memory/event_log/content_hash.h"
#include "ombrix_memory/testing/local_offset.h"
#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::event_log {
namespace {

using testing::scalar_int;
using testing::scalar_text;

constexpr int64_t kHourMs = 3'600'000;
// 2024-03-09 00:00 UTC.
const int64_t kDay = due::days_from_civil({2024, 3, 9}) * 86'400'000;

struct Capture {
  std::string source = "capture";
  std::optional<std::string> app = "com.example.mail";
  std::optional<std::string> title = "(3) Inbox - Mail";
  std::string content = "Quarterly numbers are due on Friday";
  int64_t dwell_ms = 2'000;

  // The event borrows from this capture, which must outlive it.
  NewEvent at(int64_t ts) const {
    hash = content_hash(content);
    NewEvent event;
    event.ts = ts;
    event.source = source;
    event.kind = "text";
    event.app_bundle_id = app;
    event.window_title = title;
    event.content = content;
    event.content_hash = hash;
    event.dwell_ms = dwell_ms;
    return event;
  }

 private:
  mutable std::string hash;
};

InsertOrTouch write(sqlite::Connection& db, const NewEvent& event,
                    std::optional<std::string_view> thread_hint = std::nullopt) {
  auto written = insert_or_touch_with_thread(db, event, thread_hint);
  EXPECT_TRUE(written) << written.error().to_string();
  return written.value_or(InsertOrTouch{});
}

// A touch of row `id` that left it last seen at `last_seen_at` with `dwell_ms` in all.
InsertOrTouch touched(int64_t id, int64_t last_seen_at, int64_t dwell_ms) {
  return InsertOrTouch{id, true, RowTimes{last_seen_at, dwell_ms}};
}

int64_t total_changes(sqlite::Connection& db) { return scalar_int(db, "SELECT total_changes()"); }

TEST(InsertOrTouch, ScreenTextGrowsOneRowPerLocalDay) {
  struct Case {
    std::string zone;
    int32_t offset_secs;
    int64_t first_ts;
    int64_t second_ts;
    bool same_row;
  };
  const Case cases[] = {
      {"UTC, one day", 0, kDay + 14 * kHourMs, kDay + 16 * kHourMs, true},
      {"Tokyo, across local midnight", 9 * 3600, kDay + 14 * kHourMs, kDay + 16 * kHourMs, false},
      {"UTC, across midnight", 0, kDay + 23 * kHourMs, kDay + 25 * kHourMs, false},
      {"New York, across local midnight", -5 * 3600, kDay + 27 * kHourMs, kDay + 30 * kHourMs, false},
      {"New York, one day", -5 * 3600, kDay + 14 * kHourMs, kDay + 16 * kHourMs, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    testing::ScopedLocalOffset zone(c.offset_secs);
    testing::MigratedMemory memory;
    auto& db = memory.db();
    const Capture capture;

    const InsertOrTouch first = write(db, capture.at(c.first_ts));
    const InsertOrTouch second = write(db, capture.at(c.second_ts));

    EXPECT_FALSE(first.touched);
    EXPECT_EQ(second.touched, c.same_row);
    EXPECT_EQ(second.id == first.id, c.same_row);
    EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM event_log"), c.same_row ? 1 : 2);
    EXPECT_EQ(scalar_int(db, "SELECT ts FROM event_log WHERE id = ?1", first.id), c.first_ts);
    EXPECT_EQ(scalar_int(db, "SELECT last_seen_at FROM event_log WHERE id = ?1", first.id),
              c.same_row ? c.second_ts : c.first_ts);
    EXPECT_EQ(scalar_int(db, "SELECT dwell_ms FROM event_log WHERE id = ?1", first.id), c.same_row ? 4'000 : 2'000);
  }
}

TEST(InsertOrTouch, ScreenRowsAreKeptApartByApplication) {
  testing::ScopedLocalOffset utc(0);
  testing::MigratedMemory memory;
  auto& db = memory.db();
  Capture mail;
  Capture chat;
  chat.app = "com.example.chat";
  Capture no_app;
  no_app.app = std::nullopt;

  const int64_t ts = kDay + 10 * kHourMs;
  const InsertOrTouch in_mail = write(db, mail.at(ts));
  const InsertOrTouch in_chat = write(db, chat.at(ts + 1));
  const InsertOrTouch without = write(db, no_app.at(ts + 2));
  EXPECT_FALSE(in_chat.touched);
  EXPECT_FALSE(without.touched);
  EXPECT_EQ(write(db, no_app.at(ts + 3)), touched(without.id, ts + 3, 4'000));
  EXPECT_EQ(write(db, mail.at(ts + 4)), touched(in_mail.id, ts + 4, 4'000));
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM event_log"), 3);
}

TEST(InsertOrTouch, OtherSourcesMatchByThreadOrByHashAlone) {
  testing::ScopedLocalOffset utc(0);
  testing::MigratedMemory memory;
  auto& db = memory.db();
  Capture mail;
  mail.source = "gmail";
  mail.title = std::nullopt;

  const InsertOrTouch plain = write(db, mail.at(kDay));
  EXPECT_EQ(write(db, mail.at(kDay + 48 * kHourMs)), touched(plain.id, kDay + 48 * kHourMs, 4'000)) << "whatever the day";

  const InsertOrTouch threaded = write(db, mail.at(kDay + 49 * kHourMs), "thread-7");
  EXPECT_FALSE(threaded.touched) << "an older row without the thread does not count";
  EXPECT_EQ(scalar_text(db, "SELECT thread_key FROM event_log WHERE id = ?1", threaded.id), "gmail:thread-7");
  EXPECT_EQ(write(db, mail.at(kDay + 50 * kHourMs), " thread-7 "), touched(threaded.id, kDay + 50 * kHourMs, 4'000));
  EXPECT_EQ(scalar_int(db, "SELECT event_count FROM threads WHERE thread_key = 'gmail:thread-7'"), 1);
  EXPECT_EQ(scalar_int(db, "SELECT last_activity_at FROM threads WHERE thread_key = 'gmail:thread-7'"),
            kDay + 50 * kHourMs) << "the touch raised its thread";

  auto always_new = insert_with_thread(db, mail.at(kDay + 51 * kHourMs), "thread-7");
  ASSERT_TRUE(always_new);
  EXPECT_NE(*always_new, threaded.id);
  EXPECT_EQ(scalar_int(db, "SELECT event_count FROM threads WHERE thread_key = 'gmail:thread-7'"), 2);
}

TEST(InsertOrTouch, ThreadFromATitleWithHiddenTextFindsItsStoredRow) {
  testing::ScopedLocalOffset utc(0);
  testing::MigratedMemory memory;
  auto& db = memory.db();
  Capture capture;
  capture.source = "slack";
  capture.title = "Ro\u200badmap - Slack";

  // A blank hint falls back to the title, which is stored without the hidden character.
  const InsertOrTouch first = write(db, capture.at(kDay), " ");
  EXPECT_EQ(scalar_text(db, "SELECT thread_key FROM event_log WHERE id = ?1", first.id),
            "slack:com.example.mail:roadmap");
  EXPECT_EQ(write(db, capture.at(kDay + 1), " "), touched(first.id, kDay + 1, 4'000));
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM event_log"), 1);
}

TEST(Insert, StoresSanitisedTextWithItsKeysAndIndexesIt) {
  testing::ScopedLocalOffset utc(0);
  testing::MigratedMemory memory;
  auto& db = memory.db();
  Capture capture;
  capture.title = "(3) Inb\u200box \u2013 Mail";
  capture.content = "Deploy \u4f1a\u8b70 \u200bkey password=correct-horse-battery";

  const InsertOrTouch first = write(db, capture.at(kDay));
  EXPECT_EQ(scalar_text(db, "SELECT window_title FROM event_log WHERE id = ?1", first.id), "(3) Inbox \u2013 Mail");
  EXPECT_EQ(scalar_text(db, "SELECT content FROM event_log WHERE id = ?1", first.id),
            "Deploy \u4f1a\u8b70 key password=[redacted]");
  EXPECT_EQ(scalar_text(db, "SELECT content_hash FROM event_log WHERE id = ?1", first.id),
            content_hash("Deploy \u4f1a\u8b70 key password=[redacted]"))
      << "a stripped body is hashed as stored";
  EXPECT_EQ(scalar_text(db, "SELECT window_key FROM event_log WHERE id = ?1", first.id), "inbox \u2013 mail");
  EXPECT_EQ(scalar_text(db, "SELECT thread_key FROM event_log WHERE id = ?1", first.id),
            "capture:com.example.mail:inbox");
  EXPECT_EQ(scalar_int(db, "SELECT last_seen_at - ts FROM event_log WHERE id = ?1", first.id), 0);
  EXPECT_EQ(scalar_int(db, "SELECT event_count FROM threads WHERE thread_key = 'capture:com.example.mail:inbox'"), 1);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM event_fts WHERE event_fts MATCH 'Deploy'"), 1);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM event_grams_fts WHERE rowid = ?1", first.id), 1);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM event_grams_pending"), 0) << "grams written with the row";
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM dream_event_arrivals WHERE event_id = ?1", first.id), 1);
  EXPECT_EQ(write(db, capture.at(kDay + 1)), touched(first.id, kDay + 1, 4'000)) << "found again by the stored hash";

  Capture redacted_only;
  redacted_only.content = "token password=correct-horse-battery";
  redacted_only.title = std::nullopt;
  const InsertOrTouch second = write(db, redacted_only.at(kDay));
  EXPECT_EQ(scalar_text(db, "SELECT content_hash FROM event_log WHERE id = ?1", second.id),
            content_hash(redacted_only.content))
      << "redaction alone keeps the caller's hash";
  EXPECT_EQ(scalar_text(db, "SELECT window_key FROM event_log WHERE id = ?1", second.id), "") << "empty, not NULL";
  EXPECT_EQ(scalar_text(db, "SELECT thread_key FROM event_log WHERE id = ?1", second.id), "<null>");
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM event_log WHERE window_key IS NULL"), 0);
}

TEST(Insert, FailureWritesNothing) {
  testing::MigratedMemory memory;
  auto& db = memory.db();
  testing::run_batch(db, "CREATE TRIGGER refuse BEFORE INSERT ON event_log BEGIN SELECT RAISE(ABORT, 'no'); END;");
  const int64_t before = total_changes(db);
  auto written = insert_or_touch_with_thread(db, Capture().at(kDay), std::nullopt);
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().message().find("no"), std::string::npos);
  EXPECT_EQ(total_changes(db), before);
}

TEST(Touch, WritesOnlyWhatChangesAndFiresNothing) {
  testing::ScopedLocalOffset utc(0);
  testing::MigratedMemory memory;
  auto& db = memory.db();
  Capture untitled;
  untitled.title = std::nullopt;
  const int64_t id = write(db, untitled.at(kDay + 5'000)).id;
  testing::run(db, "DELETE FROM memory_markers");

  int64_t before = total_changes(db);
  EXPECT_EQ(touch(db, id, kDay + 1'000, 0), (RowTimes{kDay + 5'000, 2'000})) << "an earlier sighting without dwell";
  EXPECT_EQ(touch(db, id, kDay + 5'000, 0), (RowTimes{kDay + 5'000, 2'000})) << "the same sighting again";
  Capture unchanged = untitled;
  unchanged.dwell_ms = 0;
  EXPECT_EQ(write(db, unchanged.at(kDay + 5'000)), touched(id, kDay + 5'000, 2'000));
  EXPECT_EQ(total_changes(db), before) << "nothing written, no trigger fired";

  before = total_changes(db);
  EXPECT_EQ(touch(db, id, kDay + 9'000, 500), (RowTimes{kDay + 9'000, 2'500}));
  EXPECT_EQ(total_changes(db), before + 1) << "one row and no trigger";
  EXPECT_EQ(scalar_int(db, "SELECT last_seen_at FROM event_log WHERE id = ?1", id), kDay + 9'000);
  EXPECT_EQ(scalar_int(db, "SELECT dwell_ms FROM event_log WHERE id = ?1", id), 2'500);
  EXPECT_EQ(touch(db, id, kDay + 2'000, 0), (RowTimes{kDay + 9'000, 2'500}));
  EXPECT_EQ(scalar_int(db, "SELECT last_seen_at FROM event_log WHERE id = ?1", id), kDay + 9'000) << "never lowered";
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM memory_markers"), 0);

  testing::run(db, "DELETE FROM event_log WHERE id = ?1", id);
  EXPECT_EQ(touch(db, id, kDay + 10'000, 500), std::nullopt);
}

}  // namespace
}  // namespace ombrix_memory::event_log
