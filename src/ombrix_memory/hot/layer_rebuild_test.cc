#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

using Clock = std::chrono::steady_clock;

constexpr int64_t kNow = 1'800'000'000'000;
constexpr int64_t kDay = 86'400'000;

Clock::time_point far_deadline() { return Clock::now() + std::chrono::hours(1); }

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

  std::atomic<bool> stop_{false};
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

  const auto completed = layer.rebuild_from_warm_in_place(db_, kNow, stop_, far_deadline());
  ASSERT_TRUE(completed) << completed.error().to_string();
  EXPECT_TRUE(*completed);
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

  const auto completed = layer.rebuild_from_warm_in_place(db_, kNow, stop_, far_deadline());
  ASSERT_TRUE(completed) << completed.error().to_string();
  EXPECT_TRUE(*completed);
  EXPECT_EQ(order(layer),
            (std::vector<std::pair<int64_t, int64_t>>{{kNow - 97, 3}, {kNow - 96, 4}, {kNow - 95, 5}}));
  EXPECT_EQ(layer.eviction_summary(), (EvictionSummary{kNow - 99, kNow - 98, 1, 2, 2}));
}

TEST_F(HotRebuildTest, StopsBeforeReadingWhenAskedOrOutOfTime) {
  insert(1, kNow - 10);
  struct Case {
    std::string name;
    bool stop;
    Clock::time_point deadline;
  };
  const std::vector<Case> cases = {
      {"stop flag", true, far_deadline()},
      {"deadline passed", false, Clock::now() - std::chrono::seconds(1)},
      {"both", true, Clock::now()},
  };
  for (const auto& c : cases) {
    HotLayer layer(8);
    ASSERT_TRUE(layer.reconcile(stale(99), kNow));
    const uint64_t generation = layer.generation();
    stop_.store(c.stop);
    const auto completed = layer.rebuild_from_warm_in_place(db_, kNow, stop_, c.deadline);
    ASSERT_TRUE(completed) << c.name << ": " << completed.error().to_string();
    EXPECT_FALSE(*completed) << c.name;
    EXPECT_EQ(layer.size(), 0u) << c.name;
    EXPECT_EQ(layer.generation(), generation + 1) << c.name;
  }
}

TEST_F(HotRebuildTest, AnUndecodableRowEndsTheRebuildWithItsError) {
  insert(1, kNow - 30);
  insert(2, kNow - 20, "a\xff" "b");
  insert(3, kNow - 10);
  HotLayer layer(8);

  const auto completed = layer.rebuild_from_warm_in_place(db_, kNow, stop_, far_deadline());
  ASSERT_FALSE(completed);
  EXPECT_EQ(completed.error().kind(), sqlite::SqliteErrorKind::InvalidUtf8);
  // What was read before stays for the owner to clear.
  EXPECT_EQ(order(layer), (std::vector<std::pair<int64_t, int64_t>>{{kNow - 30, 1}}));
}

TEST(HotRebuildWithoutSchemaTest, ReturnsTheDatabaseError) {
  testing::TempDir dir;
  sqlite::Connection db = testing::open_encrypted(dir / "empty.db");
  std::atomic<bool> stop{false};
  HotLayer layer(8);
  ASSERT_TRUE(layer.reconcile(stale(99), kNow));

  const auto completed = layer.rebuild_from_warm_in_place(db, kNow, stop, far_deadline());
  ASSERT_FALSE(completed);
  EXPECT_NE(completed.error().message().find("no such table"), std::string::npos) << completed.error().to_string();
  EXPECT_EQ(layer.size(), 0u);
}

}  // namespace
}  // namespace ombrix_memory::hot
