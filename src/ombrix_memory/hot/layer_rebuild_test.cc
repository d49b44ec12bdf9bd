#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ombrix_memory/hot/layer.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_memory::hot {
namespace {

constexpr int64_t kNow = 1'800'000'000'000;
constexpr int64_t kDay = 86'400'000;

// (last_seen_at, id) of every entry, slot by slot.
std::vector<std::pair<int64_t, int64_t>> order(const HotLayer& layer) {
  std::vector<std::pair<int64_t, int64_t>> out;
  for (size_t i = 0; i < layer.size(); ++i) out.emplace_back(layer.entry(i)->last_seen_at, layer.entry(i)->id);
  return out;
}

HotEvent stale(int64_t id) {
  HotEvent made;
  made.id = id;
  made.ts = kNow;
  made.last_seen_at = kNow;
  made.source = "capture";
  made.kind = "screen";
  return made;
}

class HotRebuildTest : public testing::MigratedMemoryTest {
 protected:
  void insert(int64_t id, int64_t last_seen_at, const std::string& content = "body",
              const std::string& source = "capture") {
    testing::run(db_,
                 "INSERT INTO event_log (id, ts, source, kind, thread_key, content, content_hash, last_seen_at, "
                 "dwell_ms) VALUES (?1, ?2, ?3, 'screen', 'thread', ?4, 'hash', ?2, 12)",
                 id, last_seen_at, source, content);
  }

  // Rebuilds that are never asked to stop.
  std::expected<RebuildOutcome, sqlite::SqliteError> rebuild(HotLayer& layer) {
    return layer.rebuild_from_warm_in_place(db_, kNow, [] { return false; });
  }
};

TEST_F(HotRebuildTest, LoadsTheWindowOldestLastSeenFirst) {
  insert(1, kNow - kDay - 1);  // one millisecond too old
  insert(2, kNow - kDay);      // the oldest millisecond kept
  insert(3, kNow - 10, "h\u00e9llo");
  insert(4, kNow - 500);
  insert(5, kNow - 10);
  insert(6, kNow + 5);  // seen after now still counts
  HotLayer layer(8);
  ASSERT_TRUE(layer.reconcile(stale(99), kNow));

  const auto completed = rebuild(layer);
  ASSERT_TRUE(completed) << completed.error().to_string();
  EXPECT_TRUE(completed->complete);
  EXPECT_EQ(completed->undecodable_rows, 0u);
  EXPECT_EQ(order(layer), (std::vector<std::pair<int64_t, int64_t>>{
                              {kNow - kDay, 2}, {kNow - 500, 4}, {kNow - 10, 3}, {kNow - 10, 5}, {kNow + 5, 6}}));
  const HotEvent& third = *layer.entry(2);
  EXPECT_EQ(third.content, "h\u00e9llo");
  EXPECT_EQ(third.content_chars, 5);
  EXPECT_EQ(third.thread_key, "thread");
  EXPECT_EQ(third.dwell_ms, 12);
  EXPECT_FALSE(layer.eviction_summary());
}

TEST_F(HotRebuildTest, KeepsTheMostRecentWhenTheTableIsShortAndSkipsRefusedRows) {
  for (int64_t id = 1; id <= 5; ++id) insert(id, kNow - 100 + id);
  insert(6, kNow - 50, "body", std::string(5000, 's'));  // a cut source is never held
  HotLayer layer(3);

  const auto completed = rebuild(layer);
  ASSERT_TRUE(completed) << completed.error().to_string();
  EXPECT_TRUE(completed->complete);
  EXPECT_EQ(completed->undecodable_rows, 0u);
  EXPECT_EQ(order(layer),
            (std::vector<std::pair<int64_t, int64_t>>{{kNow - 97, 3}, {kNow - 96, 4}, {kNow - 95, 5}}));
  EXPECT_EQ(layer.eviction_summary(), (EvictionSummary{kNow - 99, kNow - 98, 1, 2, 2}));
}

TEST_F(HotRebuildTest, StopsAndEmptiesTheLayerWhenAsked) {
  for (int64_t id = 1; id <= 3; ++id) insert(id, kNow - 10 + id);
  // Asked before the read, and after the first and the second row.
  for (int asks_before_stop : {0, 1, 2}) {
    HotLayer layer(8);
    ASSERT_TRUE(layer.reconcile(stale(99), kNow));
    int asks = 0;
    const auto completed = layer.rebuild_from_warm_in_place(db_, kNow, [&] { return asks++ == asks_before_stop; });
    ASSERT_TRUE(completed) << asks_before_stop << ": " << completed.error().to_string();
    EXPECT_FALSE(completed->complete) << asks_before_stop;
    EXPECT_EQ(layer.size(), 0u) << asks_before_stop;
  }
}

TEST_F(HotRebuildTest, AnUndecodableRowIsSkippedAndCountedAndTheRestIsLoaded) {
  insert(1, kNow - 40);
  insert(2, kNow - 30, "a\xff" "b");
  insert(3, kNow - 20, "\xed\xa0\x80 an unpaired surrogate");
  insert(4, kNow - 10);
  HotLayer layer(8);

  const auto completed = rebuild(layer);
  ASSERT_TRUE(completed) << completed.error().to_string();
  EXPECT_TRUE(completed->complete);
  EXPECT_EQ(completed->undecodable_rows, 2u);
  ASSERT_TRUE(completed->first_undecodable);
  EXPECT_EQ(completed->first_undecodable->kind(), sqlite::SqliteErrorKind::InvalidUtf8);
  EXPECT_EQ(order(layer), (std::vector<std::pair<int64_t, int64_t>>{{kNow - 40, 1}, {kNow - 10, 4}}));
}

TEST(HotRebuildWithoutSchemaTest, ReturnsTheDatabaseError) {
  testing::TempDir dir;
  sqlite::Connection db = testing::open_encrypted(dir / "empty.db");
  HotLayer layer(8);
  ASSERT_TRUE(layer.reconcile(stale(99), kNow));

  const auto completed = layer.rebuild_from_warm_in_place(db, kNow, [] { return false; });
  ASSERT_FALSE(completed);
  EXPECT_NE(completed.error().message().find("no such table"), std::string::npos) << completed.error().to_string();
  EXPECT_EQ(layer.size(), 0u);
}

}  // namespace
}  // namespace ombrix_memory::hot
