#include "ombrix_core/daemon/db/event_log.h"

#include <gtest/gtest.h>

#include <string>

#include "ombrix_core/daemon/db.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/sql.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_core::daemon::db::event_log {
namespace {

using ombrix_memory::testing::run;
using ombrix_memory::testing::scalar_int;

class FillWindowKeys : public ::testing::Test {
 protected:
  FillWindowKeys() { ombrix_memory::testing::migrate_rest(setup_); }

  // Screen rows as they were before inserts computed their keys.
  void add_pending(int count) {
    run(setup_,
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
        "INSERT INTO event_log (ts, source, kind, window_title, content, content_hash, last_seen_at, window_key) "
        "SELECT i, 'capture', 'text', '(' || i || ') Inbox - Mail', 'body ' || i, '0123456789abcdef', i, NULL FROM n",
        count);
  }
  int64_t pending() { return scalar_int(setup_, "SELECT count(*) FROM event_log WHERE window_key IS NULL"); }

  ombrix_memory::testing::TempDir dir_;
  ombrix_memory::sqlite::Connection setup_ = ombrix_memory::testing::open_encrypted(dir_.path() / "memory.db");
  Db db_ = Db::create(ombrix_memory::testing::open_encrypted(dir_.path() / "memory.db"), [] { return int64_t{0}; });
};

TEST_F(FillWindowKeys, OneCallFillsUpToAThousandRowsAndStopsAtAShortBatch) {
  add_pending(250);
  fill_pending_window_keys(db_);
  EXPECT_EQ(pending(), 0);
  EXPECT_EQ(scalar_int(setup_, "SELECT count(DISTINCT window_key) FROM event_log"), 1);

  add_pending(1'200);
  fill_pending_window_keys(db_);
  EXPECT_EQ(pending(), 200);
  fill_pending_window_keys(db_);
  EXPECT_EQ(pending(), 0);
  EXPECT_EQ(db_.health().faults_total(), 0u);
}

TEST_F(FillWindowKeys, AFailingUpdateKeepsItsWholeBatchPendingAndIsNoted) {
  add_pending(250);
  // The newest hundred rows form the first batch; one of them cannot be written.
  run(setup_,
      "CREATE TRIGGER refuse_one BEFORE UPDATE OF window_key ON event_log WHEN old.id = 200 "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  fill_pending_window_keys(db_);
  EXPECT_EQ(pending(), 250);
  EXPECT_EQ(db_.health().faults_total(), 1u);

  run(setup_, "DROP TRIGGER refuse_one");
  fill_pending_window_keys(db_);
  EXPECT_EQ(pending(), 0);
}

}  // namespace
}  // namespace ombrix_core::daemon::db::event_log
