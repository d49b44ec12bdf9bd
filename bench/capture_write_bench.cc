// What the handle adds to the capture road's writes: the capture poller stores
// through the handle every 2 s per window, so the steady window (a touch) is
// the hot path and a changing window (a new row) the warm one. Each pair runs
// the same write once through the handle (lock, fence check, fault record,
// hot-layer re-read) and once as the bare event-log call on the same
// connection, over a memory of 250,000 events whose last day is in the hot layer.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "generated_events.h"
#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/db/capture/events.h"
#include "ombrix_core/daemon/db/hot/keeper.h"
#include "ombrix_memory/event_log/content_hash.h"
#include "ombrix_memory/event_log/write.h"
#include "ombrix_memory/migrations.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace {

namespace capture = ombrix_core::daemon::db::capture;
namespace event_log = ombrix_memory::event_log;
namespace hot = ombrix_core::daemon::db::hot;
using ombrix_core::daemon::db::Db;
using ombrix_memory::sqlite::Connection;

constexpr int64_t kEvents = 250'000;
constexpr int64_t kDayMs = 86'400'000;
constexpr int64_t kStart = 1'700'000'000'000 - 1'700'000'000'000 % kDayMs;
constexpr int64_t kSpacingMs = 8'640;  // 10,000 events a day, 25 days

using bench_data::kGenerate;
using bench_data::kGenerateThreads;

template <class T>
void check(const T& outcome) {
  if (!outcome) throw std::runtime_error(outcome.error().to_string());
}

std::atomic<int64_t> g_now{kStart + kEvents * kSpacingMs};

struct Memory {
  Memory() {
    Connection setup = ombrix_memory::testing::open_encrypted(dir.path() / "memory.db");
    check(ombrix_memory::migrate_and_check(setup));
    check(setup.execute_batch("BEGIN"));
    check(setup.execute(kGenerate, kEvents, kStart, kSpacingMs));
    check(setup.execute_batch(kGenerateThreads));
    // The generated rows stand for rows whose grams maintenance has caught up with.
    check(setup.execute_batch("DELETE FROM event_grams_pending; DELETE FROM dream_event_arrivals; COMMIT"));
    // The desktop's handle: its hot layer is rebuilt from the last day before the first capture.
    db = std::make_unique<Db>(Db::from_migrated_connection(ombrix_memory::testing::open_encrypted(dir.path() / "memory.db"),
                                                           [] { return g_now.load(); }));
    while (hot::keeper(*db).status().state != hot::HotState::Ready) {
      if (hot::keeper(*db).status().state == hot::HotState::Failed) throw std::runtime_error("hot rebuild failed");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  ombrix_memory::testing::TempDir dir;
  std::unique_ptr<Db> db;
};

Memory& memory() {
  static std::unique_ptr<Memory> shared = std::make_unique<Memory>();
  return *shared;
}

struct Window {
  std::string content;
  std::string hash;

  explicit Window(std::string text) : content(std::move(text)), hash(event_log::content_hash(content)) {}

  capture::CapturedEvent at(int64_t ts) const {
    return capture::CapturedEvent{.ts = ts,
                                  .source = "capture",
                                  .kind = "text",
                                  .app_bundle_id = "com.example.docs",
                                  .window_title = "(2) Roadmap review - Docs",
                                  .content = content,
                                  .content_hash = hash,
                                  .dwell_ms = 2'000,
                                  .display_id = std::nullopt,
                                  .window_bounds = std::nullopt};
  }
};

const Window& steady_window() {
  static const Window window("Roadmap review: ship the billing retry design by Friday, owner Mika");
  return window;
}

// The same window text again: found and touched.
void BM_SteadyWindowBare(benchmark::State& state) {
  Memory& m = memory();
  auto guard = m.db->connection()->lock();
  for (auto _ : state) {
    const int64_t now = g_now += 2'000;
    auto written = event_log::insert_or_touch_with_thread(guard.get(), steady_window().at(now), std::nullopt);
    if (!written) {
      state.SkipWithError(written.error().to_string().c_str());
      break;
    }
  }
}

void BM_SteadyWindowThroughDb(benchmark::State& state) {
  Memory& m = memory();
  for (auto _ : state) {
    const int64_t now = g_now += 2'000;
    if (!capture::try_capture(*m.db, steady_window().at(now))) {
      state.SkipWithError("capture failed");
      break;
    }
  }
}

// The poller's own touch of the row it stored last, while the text is unchanged.
void BM_TouchKnownRowBare(benchmark::State& state) {
  Memory& m = memory();
  auto guard = m.db->connection()->lock();
  auto id = event_log::insert_or_touch_with_thread(guard.get(), steady_window().at(g_now), std::nullopt);
  check(id);
  for (auto _ : state) {
    const int64_t now = g_now += 2'000;
    auto touched = event_log::touch(guard.get(), id->id, now, 2'000);
    if (!touched || !*touched) {
      state.SkipWithError("not touched");
      break;
    }
  }
}

void BM_TouchKnownRowThroughDb(benchmark::State& state) {
  Memory& m = memory();
  auto id = capture::try_capture(*m.db, steady_window().at(g_now));
  if (!id) throw std::runtime_error("capture failed");
  for (auto _ : state) {
    g_now += 2'000;
    if (!capture::touch_capture_event(*m.db, id->id, 2'000)) {
      state.SkipWithError("not touched");
      break;
    }
  }
}

// New text in the window: a new row with its grams and thread.
int64_t g_fresh = 0;  // every text must stay new across the framework's runs

void BM_ChangingWindowBare(benchmark::State& state) {
  Memory& m = memory();
  auto guard = m.db->connection()->lock();
  for (auto _ : state) {
    state.PauseTiming();
    const Window fresh("Roadmap review draft " + std::to_string(g_fresh++) + ": 会議の議事録 and the retry design");
    state.ResumeTiming();
    const int64_t now = g_now += 2'000;
    auto written = event_log::insert_or_touch_with_thread(guard.get(), fresh.at(now), std::nullopt);
    if (!written || written->touched) {
      state.SkipWithError("not inserted");
      break;
    }
  }
}

void BM_ChangingWindowThroughDb(benchmark::State& state) {
  Memory& m = memory();
  for (auto _ : state) {
    state.PauseTiming();
    const Window fresh("Roadmap review draft " + std::to_string(g_fresh++) + ": 会議の議事録 and the retry design");
    state.ResumeTiming();
    const int64_t now = g_now += 2'000;
    auto written = capture::try_capture(*m.db, fresh.at(now));
    if (!written || written->touched) {
      state.SkipWithError("not inserted");
      break;
    }
  }
}

// Pairs run back to back, so each comparison sees the same memory.
BENCHMARK(BM_SteadyWindowBare);
BENCHMARK(BM_SteadyWindowThroughDb);
BENCHMARK(BM_TouchKnownRowBare);
BENCHMARK(BM_TouchKnownRowThroughDb);
BENCHMARK(BM_ChangingWindowBare);
BENCHMARK(BM_ChangingWindowThroughDb);

}  // namespace
