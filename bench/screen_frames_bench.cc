// The visual recall window pages its timeline while the user scrolls, over
// whatever the retention keeps: a month of frames, each with its OCR text.
// Pages must come off the timeline index without reading pictures, with or
// without a typed word, and the handle must add little to the store's read.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/db/screen_frames/timeline.h"
#include "ombrix_memory/atomic_scope.h"
#include "ombrix_memory/screen_frames/store.h"
#include "ombrix_memory/screen_frames/timeline.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/migrations.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace {

using ombrix_core::daemon::db::Db;
using ombrix_memory::sqlite::Connection;
namespace frames = ombrix_core::daemon::db::screen_frames;
namespace store = ombrix_memory::screen_frames;

constexpr int64_t kDayMs = 86'400'000;
constexpr int64_t kEnd = 20'000 * kDayMs;
constexpr int64_t kStart = kEnd - 30 * kDayMs;
// Ten working hours a day, one frame every 30 seconds: 36,000 frames.
constexpr int kFramesPerDay = 1'200;
constexpr int64_t kSpacingMs = 30'000;
const char* const kApps[] = {"com.apple.Safari", "com.apple.mail", "com.microsoft.VSCode", "com.tinyspeck.slackmacgap"};

struct Month {
  Month() {
    Connection c = ombrix_memory::testing::open_encrypted(dir.path() / "memory.db");
    if (auto done = ombrix_memory::migrate_and_check(c); !done) throw std::runtime_error(done.error().to_string());
    const std::vector<uint8_t> picture(24 * 1024, 0xAB);  // a small window's JPEG
    auto scope = ombrix_memory::atomic_scope::transaction_with_behavior(c, ombrix_memory::atomic_scope::Behavior::Immediate);
    for (int day = 0; day < 30; ++day) {
      for (int i = 0; i < kFramesPerDay; ++i) {
        const int64_t ts = kStart + day * kDayMs + 8 * 3'600'000 + i * kSpacingMs;
        const char* app = kApps[(day + i / 40) % 4];
        const std::string text = "meeting notes " + std::to_string(i % 97) + (i % 50 == 0 ? " invoice acme" : "") +
                                 " quarterly plan draft day " + std::to_string(day);
        (void)c.execute(
            "INSERT INTO event_log (ts, source, kind, app_bundle_id, window_title, content, content_hash, last_seen_at) "
            "VALUES (?1, 'screen_ocr', 'text', ?2, 'Window', ?3, '0123456789abcdef', ?1)",
            ts, std::string_view(app), text);
        store::NewFrame frame{.created_at_ms = ts, .event_id = c.last_insert_rowid(), .app_bundle_id = app,
                              .window_title = "Window", .display_id = 1, .width = 1280, .height = 800,
                              .bytes = picture};
        (void)store::insert(c, frame);
      }
    }
    (void)std::move(*scope).commit();
    db = Db::create(std::move(c), [] { return kEnd; });
  }
  ombrix_memory::testing::TempDir dir;
  std::optional<Db> db;
};

Month& month() {
  static Month memory;
  return memory;
}

frames::TimelinePageQuery page_query(std::string_view text, int64_t page) {
  frames::TimelinePageQuery query{.start_ms = kStart, .end_ms = kEnd, .text = text, .limit = 60};
  // Scroll to a different depth each time: the cursor sits `page` pages back.
  const int64_t ts = kEnd - 10 * kDayMs - page * 60 * kSpacingMs;
  query.cursor = store::TimelineCursor{ts, 0x7fffffff};
  return query;
}

// The baseline: the store's page read on a bare connection.
void BM_StorePage(benchmark::State& state) {
  Month& m = month();
  Connection bare = ombrix_memory::testing::open_encrypted(m.dir.path() / "memory.db");
  int64_t page = 0;
  for (auto _ : state) benchmark::DoNotOptimize(store::timeline_page(bare, page_query("", page++ % 20)));
}
BENCHMARK(BM_StorePage)->Unit(benchmark::kMicrosecond);

void BM_TimelinePage(benchmark::State& state) {
  Month& m = month();
  int64_t page = 0;
  for (auto _ : state) benchmark::DoNotOptimize(frames::screen_frame_timeline_page(*m.db, page_query("", page++ % 20)));
}
BENCHMARK(BM_TimelinePage)->Unit(benchmark::kMicrosecond);

void BM_TimelinePageWithWord(benchmark::State& state) {
  Month& m = month();
  int64_t page = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(frames::screen_frame_timeline_page(*m.db, page_query("invoice", page++ % 20)));
  }
}
BENCHMARK(BM_TimelinePageWithWord)->Unit(benchmark::kMicrosecond);

void BM_TimelineCount(benchmark::State& state) {
  Month& m = month();
  for (auto _ : state) benchmark::DoNotOptimize(frames::screen_frame_timeline_count(*m.db, "", kStart, kEnd, {}));
}
BENCHMARK(BM_TimelineCount)->Unit(benchmark::kMicrosecond);

}  // namespace
