#include "ombrix_memory/maintenance/input_revision.h"

#include <gtest/gtest.h>

#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::maintenance {
namespace {

class InputRevisionRead : public testing::MigratedMemoryTest {
 protected:
  InputRevision read(std::string_view key) {
    auto revision = input_revision(db_, key);
    EXPECT_TRUE(revision) << revision.error().to_string();
    return revision.value_or(InputRevision{-1, -1});
  }
};

TEST_F(InputRevisionRead, MissingMarkersReadAsZero) {
  testing::run(db_, "DELETE FROM memory_markers");

  EXPECT_EQ(read("timeline_hours"), (InputRevision{0, 0}));
}

TEST_F(InputRevisionRead, AnEventChangeMovesTheEventMarkerAndOnlyIt) {
  testing::run(db_, "INSERT OR REPLACE INTO memory_markers (key, value) VALUES ('timeline_hours', 7)");
  const InputRevision before = read("timeline_hours");

  testing::run(db_,
               "INSERT INTO event_log (ts, source, kind, content, content_hash, last_seen_at, window_key) "
               "VALUES (1000, 'capture', 'window', 'hello', '0000000000000000', 1000, '')");
  testing::run(db_, "DELETE FROM event_log");
  const InputRevision after = read("timeline_hours");

  EXPECT_NE(after.event_edits, before.event_edits);
  EXPECT_EQ(after.marker, 7);
  EXPECT_EQ(read("no_such_marker").marker, 0);
}

}  // namespace
}  // namespace ombrix_memory::maintenance
