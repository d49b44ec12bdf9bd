#include "ombrix_core/daemon/db/meeting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ombrix_core/daemon/db.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/sql.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_core::daemon::db::meeting {
namespace {

using ombrix_memory::testing::run;
using ombrix_memory::testing::scalar_int;
using ombrix_memory::testing::scalar_text;
using Titles = std::vector<std::optional<std::string>>;

constexpr int64_t kNow = 50'000;

class RecoveredMeetings : public ::testing::Test {
 protected:
  RecoveredMeetings() { ombrix_memory::testing::migrate_rest(setup_); }

  int64_t add_session(std::string_view kind, int64_t started_at, std::optional<std::string> title = std::nullopt) {
    run(setup_,
        "INSERT INTO sessions (kind, started_at, title, app_bundle_id, confidence, provenance, created_at, "
        "updated_at) VALUES (?1, ?2, ?3, 'us.zoom.xos', 0.9, '{}', ?2, ?2)",
        kind, started_at, title);
    return setup_.last_insert_rowid();
  }

  void add_line(int64_t session_id, int64_t ts, std::string_view text) {
    run(setup_,
        "INSERT INTO transcript_segments (session_id, ts, speaker, text, origin, confidence, created_at) "
        "VALUES (?1, ?2, 'me', ?3, 'asr_microphone', 0.9, ?2)",
        session_id, ts, text);
  }

  ombrix_memory::testing::TempDir dir_;
  ombrix_memory::sqlite::Connection setup_ = ombrix_memory::testing::open_encrypted(dir_.path() / "memory.db");
  Db db_ = Db::create(ombrix_memory::testing::open_encrypted(dir_.path() / "memory.db"), [] { return kNow; });
};

TEST_F(RecoveredMeetings, AreClosedIndexedClaimedAndReportedOnceEach) {
  const int64_t meeting = add_session("meeting", 1'000, "Standup");
  add_line(meeting, 4'000, "we ship friday");
  const int64_t call = add_session("call", 2'000);
  add_session("focus", 3'000);
  add_session("meeting", 40'000);  // started at or after the cut-off: this run's own

  EXPECT_EQ(close_abandoned_meetings(db_, 40'000), 3u);

  EXPECT_EQ(scalar_text(setup_, "SELECT ended_at || '|' || updated_at FROM sessions WHERE id = ?1", meeting),
            "4000|50000");
  EXPECT_EQ(scalar_text(setup_, "SELECT content FROM event_log WHERE session_id = ?1 AND source = 'meeting'", meeting),
            "Me: we ship friday");
  EXPECT_EQ(claim_recovered_recaps(db_), (std::vector<int64_t>{meeting, call}));
  EXPECT_TRUE(claim_recovered_recaps(db_).empty());
  EXPECT_EQ(recovered_meeting_notices(db_), (Titles{"Standup", std::nullopt}));
  EXPECT_TRUE(recovered_meeting_notices(db_).empty());
  EXPECT_EQ(close_abandoned_meetings(db_, 40'000), 0u);
  EXPECT_EQ(db_.health().faults_total(), 0u);
}

TEST_F(RecoveredMeetings, AFaultIsNotedAndAnsweredAsNothingDone) {
  const int64_t meeting = add_session("meeting", 1'000);
  run(setup_,
      "CREATE TRIGGER refuse_close BEFORE UPDATE OF ended_at ON sessions BEGIN SELECT RAISE(ABORT, 'refused'); END");

  EXPECT_EQ(close_abandoned_meetings(db_, 40'000), 0u);
  EXPECT_EQ(db_.health().faults_total(), 1u);
  EXPECT_EQ(scalar_int(setup_, "SELECT count(*) FROM sessions WHERE ended_at IS NULL"), 1);
  EXPECT_EQ(scalar_int(setup_, "SELECT count(*) FROM meeting_recovery"), 0);

  run(setup_, "DROP TRIGGER refuse_close");
  ASSERT_EQ(close_abandoned_meetings(db_, 40'000), 1u);
  run(setup_,
      "CREATE TRIGGER refuse_claim BEFORE UPDATE ON meeting_recovery BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_TRUE(claim_recovered_recaps(db_).empty());
  EXPECT_EQ(db_.health().faults_total(), 2u);

  run(setup_, "DROP TRIGGER refuse_claim");
  EXPECT_EQ(claim_recovered_recaps(db_), std::vector<int64_t>{meeting});
  run(setup_,
      "CREATE TRIGGER refuse_notice BEFORE UPDATE ON meeting_recovery BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_TRUE(recovered_meeting_notices(db_).empty());
  EXPECT_EQ(db_.health().faults_total(), 3u);

  // The notice stays pending for the next call.
  run(setup_, "DROP TRIGGER refuse_notice");
  EXPECT_EQ(recovered_meeting_notices(db_), Titles{std::nullopt});
}

}  // namespace
}  // namespace ombrix_core::daemon::db::meeting
