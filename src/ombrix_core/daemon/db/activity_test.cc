#include "ombrix_core/daemon/db/activity.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "ombrix_core/daemon/briefs/local_day.h"
#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/db/wipe.h"
#include "ombrix_memory/testing/migrated_memory.h"

namespace ombrix_core::daemon::db::activity {
namespace {

using ombrix_memory::testing::run;
using ombrix_memory::testing::scalar_int;
using ombrix_memory::testing::scalar_text;

class ActivityCounters : public ombrix_memory::testing::MigratedMemoryTest {
 protected:
  ActivityCounters() {
    run(db_,
        "INSERT INTO event_log (ts, source, kind, content, content_hash, last_seen_at) "
        "VALUES (1, 'capture', 'text', 'x', '0123456789abcdef', 1)");
    event_ = db_.last_insert_rowid();
  }

  int64_t credited(int64_t day_start) {
    return scalar_int(db_,
                      "SELECT coalesce(sum(captured_ms), 0) FROM dashboard_activity_credits "
                      "WHERE event_id = ?1 AND local_date = ?2",
                      event_, briefs::local_date_string(day_start));
  }

  uint64_t generation() { return wipe::erase_state(handle_).erase_generation.load(); }

  // Local midnight of some day well after 1970, whatever this machine's zone.
  const int64_t midnight_ = briefs::local_day_bounds(500LL * 86'400'000).second;
  std::atomic<int64_t> now_{midnight_ + 43'200'000};
  Db handle_ = Db::create(ombrix_memory::testing::open_encrypted(memory_.path()), [this] { return now_.load(); });
  int64_t event_ = 0;
};

TEST_F(ActivityCounters, CreditsAreCappedAndSplitAtLocalMidnight) {
  struct Case {
    int64_t now_offset;  // from midnight
    int64_t captured_ms;
    bool recorded;
    int64_t before_midnight;
    int64_t after_midnight;
  };
  const Case cases[] = {
      {43'200'000, 0, false, 0, 0},     {43'200'000, -5, false, 0, 0},
      {43'200'000, 5'000, true, 0, 2'000}, {500, 2'000, true, 1'500, 500},
      {0, 2'000, true, 2'000, 0},       {2'000, 2'000, true, 0, 2'000},
  };
  for (const Case& c : cases) {
    run(db_, "DELETE FROM dashboard_activity_credits");
    now_ = midnight_ + c.now_offset;
    EXPECT_EQ(record_capture_activity(handle_, event_, c.captured_ms, generation()), c.recorded) << c.now_offset;
    EXPECT_EQ(credited(midnight_ - 1), c.before_midnight) << c.now_offset;
    EXPECT_EQ(credited(midnight_), c.after_midnight) << c.now_offset;
  }
  EXPECT_EQ(handle_.health().faults_total(), 0u);
}

TEST_F(ActivityCounters, RepeatedCreditsAndEditsAddUpInOneRowPerDay) {
  EXPECT_TRUE(record_capture_activity(handle_, event_, 1'000, generation()));
  now_ += 10'000;
  EXPECT_TRUE(record_capture_activity(handle_, event_, 1'500, generation()));
  EXPECT_EQ(credited(midnight_), 2'500);
  EXPECT_EQ(scalar_int(db_, "SELECT latest_activity_ms FROM dashboard_activity_credits"), now_.load());

  EXPECT_TRUE(record_edit_activity(handle_, EditActivityKind::InlineEdit, generation()));
  EXPECT_TRUE(record_edit_activity(handle_, EditActivityKind::InlineEdit, generation()));
  EXPECT_TRUE(record_edit_activity(handle_, EditActivityKind::ScribeRewrite, generation()));
  EXPECT_EQ(scalar_text(db_, "SELECT group_concat(kind || ':' || count, ',') FROM "
                             "(SELECT kind, count FROM dashboard_edit_counts ORDER BY kind)"),
            "inline_edit:2,scribe_rewrite:1");
  EXPECT_EQ(scalar_text(db_, "SELECT DISTINCT local_date FROM dashboard_edit_counts"),
            briefs::local_date_string(midnight_));
}

TEST_F(ActivityCounters, ActivitySeenBeforeAPurgeOrWipeBeganIsNotCounted) {
  const uint64_t seen = generation();
  wipe::erase_state(handle_).erase_generation.fetch_add(1);

  EXPECT_FALSE(record_capture_activity(handle_, event_, 1'000, seen));
  EXPECT_FALSE(record_edit_activity(handle_, EditActivityKind::InlineEdit, seen));
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM dashboard_activity_credits"), 0);
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM dashboard_edit_counts"), 0);
  EXPECT_EQ(handle_.health().faults_total(), 0u);
}

TEST_F(ActivityCounters, AWriteTheStoreRefusesIsNotedAndAnsweredFalse) {
  // The stored schema admits only the first two edit kinds.
  EXPECT_FALSE(record_edit_activity(handle_, EditActivityKind::ReplyDraftInsert, generation()));
  EXPECT_FALSE(record_capture_activity(handle_, event_ + 100, 1'000, generation()));  // no such event
  EXPECT_EQ(handle_.health().faults_total(), 2u);
}

}  // namespace
}  // namespace ombrix_core::daemon::db::activity
