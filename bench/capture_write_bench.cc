// What the handle adds to the capture road's writes: the capture poller stores
// through the handle every 2 s per window, so the steady window (a touch) is
// the hot path and a changing window (a new row) the warm one. Each benchmark
// runs the same write once through the handle (lock, fence check, fault
// record, hot-layer upkeep) and once as the bare event-log call on the same
// connection, over a memory of 250,000 events whose last day is in the hot
// layer. The two alternate write by write, so both see the same load and the
// same memory; each is timed on the thread's CPU clock and the medians are
// reported, so a WAL checkpoint that lands on one write does not decide the
// comparison. Counters: bare_us, handle_us (medians per write) and share_pct
// (the handle's share over the bare write).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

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

int64_t thread_cpu_ns() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// Runs `bare` and `through_db` (each answering whether its write did what it
// should) once per iteration, the first one of the pair taking turns, with
// `prepare` before each outside the timing.
template <class Prepare, class Bare, class ThroughDb>
void run_pair(benchmark::State& state, Prepare prepare, Bare bare, ThroughDb through_db) {
  std::vector<double> bare_ns;
  std::vector<double> handle_ns;
  const auto timed = [&](auto& write, std::vector<double>& into) {
    state.PauseTiming();
    prepare();
    state.ResumeTiming();
    const int64_t start = thread_cpu_ns();
    const bool done = write();
    into.push_back(static_cast<double>(thread_cpu_ns() - start));
    return done;
  };
  bool bare_first = true;
  for (auto _ : state) {
    const bool done = bare_first ? timed(bare, bare_ns) && timed(through_db, handle_ns)
                                 : timed(through_db, handle_ns) && timed(bare, bare_ns);
    if (!done) {
      state.SkipWithError("a write did not do what it should");
      return;
    }
    bare_first = !bare_first;
  }
  const double bare_median = median(bare_ns);
  const double handle_median = median(handle_ns);
  state.counters["bare_us"] = bare_median / 1'000;
  state.counters["handle_us"] = handle_median / 1'000;
  state.counters["share_pct"] = bare_median > 0 ? 100 * (handle_median - bare_median) / bare_median : 0.0;
}

// The bare write runs on the handle's own connection, taken in hand outside the timing.
template <class Write>
bool on_connection(Memory& m, Write write) {
  auto guard = m.db->connection()->lock();
  return write(guard.get());
}

// The same window text again: found and touched.
void BM_SteadyWindow(benchmark::State& state) {
  Memory& m = memory();
  if (!capture::try_capture(*m.db, steady_window().at(g_now))) throw std::runtime_error("capture failed");
  run_pair(
      state, [] { g_now += 2'000; },
      [&] {
        return on_connection(m, [](Connection& connection) {
          auto written = event_log::insert_or_touch_with_thread(connection, steady_window().at(g_now), std::nullopt);
          return written && written->touched;
        });
      },
      [&] {
        auto written = capture::try_capture(*m.db, steady_window().at(g_now));
        return written && written->touched;
      });
}

// The poller's own touch of the row it stored last, while the text is unchanged.
void BM_TouchKnownRow(benchmark::State& state) {
  Memory& m = memory();
  auto stored = capture::try_capture(*m.db, steady_window().at(g_now));
  if (!stored) throw std::runtime_error("capture failed");
  const int64_t id = stored->id;
  run_pair(
      state, [] { g_now += 2'000; },
      [&] {
        return on_connection(m, [&](Connection& connection) {
          auto touched = event_log::touch(connection, id, g_now, 2'000);
          return touched && *touched;
        });
      },
      [&] { return capture::touch_capture_event(*m.db, id, 2'000); });
}

// New text in the window: a new row with its grams and thread.
void BM_ChangingWindow(benchmark::State& state) {
  Memory& m = memory();
  static int64_t fresh_count = 0;  // every text must stay new across the framework's runs
  std::optional<Window> fresh;
  run_pair(
      state,
      [&] {
        g_now += 2'000;
        fresh.emplace("Roadmap review draft " + std::to_string(fresh_count++) + ": 会議の議事録 and the retry design");
      },
      [&] {
        return on_connection(m, [&](Connection& connection) {
          auto written = event_log::insert_or_touch_with_thread(connection, fresh->at(g_now), std::nullopt);
          return written && !written->touched;
        });
      },
      [&] {
        auto written = capture::try_capture(*m.db, fresh->at(g_now));
        return written && !written->touched;
      });
}

BENCHMARK(BM_SteadyWindow);
BENCHMARK(BM_TouchKnownRow);
BENCHMARK(BM_ChangingWindow);

}  // namespace
