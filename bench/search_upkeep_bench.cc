// What the search-document reconcile costs the capture writes it shares the
// writer with: the same event write through the handle on a quiet memory, and
// while the reconcile works through every thread document of the memory in
// its pages. The longest wait of a write is the longest page the reconcile
// held the writer for (at most one page, since the writer is handed over in
// arrival order). The memory has kEvents generated events in 48 threads of up
// to kEvents / 48 events each, the projection's slowest kind of source.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "generated_events.h"
#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/db/search_documents.h"
#include "ombrix_memory/event_log/write.h"
#include "ombrix_memory/migrations.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace {

using ombrix_core::daemon::db::Db;
using ombrix_memory::sqlite::Connection;

constexpr int64_t kEvents = 250'000;
constexpr int64_t kStart = 1'700'000'000'000;
constexpr int64_t kSpacingMs = 8'640;
constexpr int64_t kNow = kStart + kEvents * kSpacingMs;

template <class T>
void check(const T& outcome) {
  if (!outcome) throw std::runtime_error(outcome.error().to_string());
}

// Every thread's document out of date, as after a day of captures.
constexpr std::string_view kJournalThreads =
    "INSERT OR REPLACE INTO search_document_invalidations (source_table, source_id, invalidation_kind, "
    "required_owner_updated_after_ms, invalidated_at_ms) "
    "SELECT 'threads', CAST(id AS TEXT), 'source_changed', NULL, 0 FROM threads";

struct Memory {
  Memory() {
    Connection setup = ombrix_memory::testing::open_encrypted(dir.path() / "memory.db");
    check(ombrix_memory::migrate_and_check(setup));
    check(setup.execute_batch("BEGIN"));
    check(setup.execute(bench_data::kGenerate, kEvents, kStart, kSpacingMs));
    check(setup.execute_batch(bench_data::kGenerateThreads));
    check(setup.execute_batch("DELETE FROM event_grams_pending; DELETE FROM dream_event_arrivals; COMMIT"));
    db = std::make_unique<Db>(
        Db::create(ombrix_memory::testing::open_encrypted(dir.path() / "memory.db"), [] { return kNow; }));
  }

  ombrix_memory::testing::TempDir dir;
  std::unique_ptr<Db> db;
};

Memory& memory() {
  static std::unique_ptr<Memory> shared = std::make_unique<Memory>();
  return *shared;
}

// One captured event through the handle; the time it waited for the writer.
std::chrono::nanoseconds capture_write(const Db& db, int64_t n) {
  std::chrono::nanoseconds waited{0};
  auto written = db.with_conn_measuring_wait("capture", waited, [&](Connection& c) {
    ombrix_memory::event_log::NewEvent row;
    row.ts = kNow + n;
    row.source = "capture";
    row.kind = "text";
    row.app_bundle_id = "com.example.editor";
    const std::string content = "typed line " + std::to_string(n);
    const std::string hash = std::to_string(1'000'000'000'000'000 + n);
    row.content = content;
    row.content_hash = hash;
    return ombrix_memory::event_log::insert_with_thread(c, row, "capture:bench");
  });
  if (!written) throw std::runtime_error("capture write failed");
  return waited;
}

void report(benchmark::State& state, std::chrono::nanoseconds longest_wait) {
  state.counters["longest_wait_ms"] = std::chrono::duration<double, std::milli>(longest_wait).count();
}

void BM_CaptureWriteQuiet(benchmark::State& state) {
  const Db& db = *memory().db;
  int64_t n = 0;
  std::chrono::nanoseconds longest{0};
  for (auto _ : state) longest = std::max(longest, capture_write(db, ++n));
  report(state, longest);
}

void BM_CaptureWriteDuringReconcile(benchmark::State& state) {
  const Db& db = *memory().db;
  std::atomic<int64_t> pages_run{0};
  std::jthread reconcile([&](std::stop_token stop) {
    while (!stop.stop_requested()) {
      if (!db.with_conn("bench.journal", [](Connection& c) { return c.execute(kJournalThreads); })) {
        throw std::runtime_error("journal write failed");
      }
      ombrix_core::daemon::db::search_documents::reconcile_projection_in_pages(db, kNow);
      pages_run.fetch_add(1);
    }
  });
  int64_t n = 10'000'000;
  std::chrono::nanoseconds longest{0};
  for (auto _ : state) longest = std::max(longest, capture_write(db, ++n));
  reconcile.request_stop();
  reconcile.join();
  report(state, longest);
  state.counters["reconcile_calls"] = static_cast<double>(pages_run.load());
}

BENCHMARK(BM_CaptureWriteQuiet)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_CaptureWriteDuringReconcile)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
