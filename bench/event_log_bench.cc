// The capture road writes the event log every 2 s per visible window, so the
// touch of an unchanged window is the hot path, a new row (full text and
// grams) the warm one; the consolidation reads a day of events at a time.
// All of it on a memory of a million events, generated once per process.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "generated_events.h"
#include "ombrix_memory/due.h"
#include "ombrix_memory/event_log/content_hash.h"
#include "ombrix_memory/event_log/range_reads.h"
#include "ombrix_memory/event_log/recent_reads.h"
#include "ombrix_memory/event_log/write.h"
#include "ombrix_memory/migrations.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace {

namespace event_log = ombrix_memory::event_log;
using ombrix_memory::sqlite::Connection;

constexpr int64_t kEvents = 1'000'000;
constexpr int64_t kDayMs = 86'400'000;
constexpr int64_t kStart = 1'700'000'000'000 - 1'700'000'000'000 % kDayMs;
constexpr int64_t kSpacingMs = 8'640;  // 10,000 events a day, 100 days

using bench_data::kGenerate;
using bench_data::kGenerateThreads;

struct Memory {
  Memory() : db(ombrix_memory::testing::open_encrypted(dir.path() / "memory.db")) {
    if (auto done = ombrix_memory::migrate_and_check(db); !done) throw std::runtime_error(done.error().to_string());
    check(db.execute_batch("BEGIN"));
    check(db.execute(kGenerate, kEvents, kStart, kSpacingMs));
    check(db.execute_batch(kGenerateThreads));
    // The generated rows stand for rows whose grams maintenance has caught up with.
    check(db.execute_batch("DELETE FROM event_grams_pending; DELETE FROM dream_event_arrivals; COMMIT"));
  }

  template <class T>
  static void check(const T& outcome) {
    if (!outcome) throw std::runtime_error(outcome.error().to_string());
  }

  ombrix_memory::testing::TempDir dir;
  Connection db;
  int64_t next_ts = kStart + kEvents * kSpacingMs;
};

Memory& memory() {
  static const bool utc = ombrix_memory::due::install_offset_provider([](int64_t) { return int32_t{0}; });
  static std::unique_ptr<Memory> shared = (static_cast<void>(utc), std::make_unique<Memory>());
  return *shared;
}

struct Capture {
  std::string content;
  std::string hash;
  std::string title = "(2) Roadmap review - Docs";

  explicit Capture(std::string text) : content(std::move(text)), hash(event_log::content_hash(content)) {}

  event_log::NewEvent at(int64_t ts, int64_t dwell_ms) const {
    event_log::NewEvent event;
    event.ts = ts;
    event.source = "capture";
    event.kind = "text";
    event.app_bundle_id = "com.example.docs";
    event.window_title = title;
    event.content = content;
    event.content_hash = hash;
    event.dwell_ms = dwell_ms;
    return event;
  }
};

// The same window text seen again on the next capture pass: found and touched.
void BM_InsertOrTouchUnchangedWindow(benchmark::State& state) {
  Memory& m = memory();
  const Capture window("Roadmap review: ship the billing retry design by Friday, owner Mika");
  Memory::check(event_log::insert_or_touch_with_thread(m.db, window.at(m.next_ts, 2'000), std::nullopt));
  for (auto _ : state) {
    m.next_ts += 2'000;
    auto written = event_log::insert_or_touch_with_thread(m.db, window.at(m.next_ts, 2'000), std::nullopt);
    if (!written || !written->touched) {
      state.SkipWithError("not touched");
      break;
    }
  }
}
BENCHMARK(BM_InsertOrTouchUnchangedWindow);

// The baseline: one plain update by primary key on the same connection,
// without the touch's guards and its thread.
void BM_BareUpdateByPrimaryKey(benchmark::State& state) {
  Memory& m = memory();
  int64_t id = 0;
  for (auto _ : state) {
    m.next_ts += 2'000;
    auto changed = m.db.execute("UPDATE event_log SET last_seen_at = ?1, dwell_ms = dwell_ms + 2000 WHERE id = ?2",
                                m.next_ts, id++ % kEvents + 1);
    if (!changed || *changed != 1) {
      state.SkipWithError("row missing");
      break;
    }
  }
}
BENCHMARK(BM_BareUpdateByPrimaryKey);

// The capture storage's direct touch of a known row.
void BM_TouchKnownRow(benchmark::State& state) {
  Memory& m = memory();
  int64_t id = 0;
  for (auto _ : state) {
    m.next_ts += 2'000;
    auto touched = event_log::touch(m.db, id++ % kEvents + 1, m.next_ts, 2'000);
    if (!touched || !*touched) {
      state.SkipWithError("row missing");
      break;
    }
  }
}
BENCHMARK(BM_TouchKnownRow);

// A sighting that changes nothing (no dwell, not later): no write at all.
void BM_TouchWithoutChange(benchmark::State& state) {
  Memory& m = memory();
  int64_t id = 0;
  for (auto _ : state) {
    auto touched = event_log::touch(m.db, id++ % kEvents + 1, kStart, 0);
    if (!touched || !*touched) {
      state.SkipWithError("row missing");
      break;
    }
  }
}
BENCHMARK(BM_TouchWithoutChange);

// New text in the window: a new row with full text, grams and its thread.
void BM_InsertOrTouchNewRow(benchmark::State& state) {
  Memory& m = memory();
  static int64_t n = 0;  // the framework runs this more than once; every text must stay new
  for (auto _ : state) {
    state.PauseTiming();
    const Capture fresh("Roadmap review draft " + std::to_string(n++) + ": 会議の議事録 and the billing retry design");
    state.ResumeTiming();
    m.next_ts += 2'000;
    auto written = event_log::insert_or_touch_with_thread(m.db, fresh.at(m.next_ts, 2'000), std::nullopt);
    if (!written || written->touched) {
      state.SkipWithError(written ? "touched instead of inserted" : written.error().to_string().c_str());
      break;
    }
  }
}
BENCHMARK(BM_InsertOrTouchNewRow);

// A screen row recognised again with new text: the rewrite and its re-indexing.
void BM_UpdateContentAndHash(benchmark::State& state) {
  Memory& m = memory();
  int64_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string text = "Recognised again " + std::to_string(n) + ": quarterly budget sheet, 会議 notes";
    const std::string hash = event_log::content_hash(text);
    state.ResumeTiming();
    auto changed = event_log::update_content_and_hash(m.db, (n++ * 7919) % kEvents + 1, text, hash);
    if (!changed || !*changed) {
      state.SkipWithError("row missing");
      break;
    }
  }
}
BENCHMARK(BM_UpdateContentAndHash);

// One day of events (10,000) for the consolidation.
void BM_EventsInRangeOneDay(benchmark::State& state) {
  Memory& m = memory();
  int64_t day = 0;
  for (auto _ : state) {
    const int64_t from = kStart + (day++ % 100) * kDayMs;
    auto events = event_log::events_in_range(m.db, from, from + kDayMs);
    if (!events) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(events);
  }
}
BENCHMARK(BM_EventsInRangeOneDay)->Unit(benchmark::kMillisecond);

void BM_EventsInRangePartitionedOneDay(benchmark::State& state) {
  Memory& m = memory();
  int64_t day = 0;
  for (auto _ : state) {
    const int64_t from = kStart + (day++ % 100) * kDayMs;
    auto events = event_log::events_in_range_partitioned(m.db, from, from + kDayMs);
    if (!events) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(events);
  }
}
BENCHMARK(BM_EventsInRangePartitionedOneDay)->Unit(benchmark::kMillisecond);

// The near-duplicate collapse reads the 8 latest bodies of a screen source and
// application before every screen capture it stores.
void BM_RecentBodiesForCollapse(benchmark::State& state) {
  Memory& m = memory();
  for (auto _ : state) {
    auto bodies = event_log::recent_bodies_for_collapse(m.db, "capture", "com.example.docs", 8);
    if (!bodies || bodies->size() != 8) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(bodies);
  }
}
BENCHMARK(BM_RecentBodiesForCollapse);

}  // namespace
