#include "ombrix_memory/event_log/window_keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::event_log {
namespace {

using testing::scalar_int;
using testing::scalar_text;

// A row as written before inserts computed window keys.
int64_t add_unkeyed(sqlite::Connection& db, const std::string& source, const std::optional<std::string>& title) {
  testing::run(db,
               "INSERT INTO event_log (ts, source, kind, window_title, content, content_hash, last_seen_at) "
               "VALUES (1, ?1, 'text', ?2, 'body', 'h', 1)",
               source, title);
  return db.last_insert_rowid();
}

TEST(WindowKeys, FillsScreenRowsWithStableTitlesAndLeavesChangedRowsAlone) {
  testing::MigratedMemory memory;
  auto& db = memory.db();
  const int64_t titled = add_unkeyed(db, "capture", "(4) Inbox - Mail");
  const int64_t untitled = add_unkeyed(db, "screen_ocr", std::nullopt);
  const int64_t retitled = add_unkeyed(db, "screen_text", "Draft");
  add_unkeyed(db, "slack", "General");

  auto pending = pending_window_keys(db, 10);
  ASSERT_TRUE(pending);
  EXPECT_EQ(*pending, (std::vector<PendingWindowKey>{
                          {retitled, "Draft"}, {untitled, std::nullopt}, {titled, "(4) Inbox - Mail"}}));
  testing::run(db, "UPDATE event_log SET window_title = 'Final' WHERE id = ?1", retitled);

  EXPECT_EQ(apply_window_keys(db, *pending).value(), 3) << "items given, not rows changed";
  EXPECT_EQ(scalar_text(db, "SELECT window_key FROM event_log WHERE id = ?1", titled), "inbox - mail");
  EXPECT_EQ(scalar_text(db, "SELECT window_key FROM event_log WHERE id = ?1", untitled), "");
  EXPECT_EQ(scalar_text(db, "SELECT window_key FROM event_log WHERE id = ?1", retitled), "<null>");
  EXPECT_EQ(pending_window_keys(db, 10).value(), (std::vector<PendingWindowKey>{{retitled, "Final"}}));
  EXPECT_EQ(backfill_window_keys(db, 10).value(), 1);
  EXPECT_EQ(pending_window_keys(db, 10).value().size(), 0u) << "other sources never queue";
}

TEST(WindowKeys, ReadsAtMostOneThousandAndAppliesAllOrNothing) {
  testing::MigratedMemory memory;
  auto& db = memory.db();
  testing::run(db,
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
               "INSERT INTO event_log (ts, source, kind, window_title, content, content_hash, last_seen_at) "
               "SELECT i, 'capture', 'text', 'Window ' || i, 'body', 'h', i FROM n");
  EXPECT_EQ(pending_window_keys(db, 5000).value().size(), 1000u);
  EXPECT_EQ(pending_window_keys(db, -1).value().size(), 0u) << "never unbounded";

  auto batch = pending_window_keys(db, 100).value();
  testing::run_batch(db,
                     "CREATE TRIGGER refuse_key BEFORE UPDATE OF window_key ON event_log WHEN new.id = 1150 "
                     "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  EXPECT_FALSE(apply_window_keys(db, batch));
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM event_log WHERE window_key IS NOT NULL"), 0);
  EXPECT_TRUE(db.is_autocommit());

  testing::run_batch(db, "DROP TRIGGER refuse_key;");
  EXPECT_EQ(backfill_window_keys(db, 5000).value(), 1000);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM event_log WHERE window_key IS NULL"), 200);
  EXPECT_EQ(scalar_text(db, "SELECT window_key FROM event_log WHERE id = 1200"), "window 1200");
}

}  // namespace
}  // namespace ombrix_memory::event_log
