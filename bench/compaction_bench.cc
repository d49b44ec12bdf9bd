// How long the search-index compaction and the space reclaim hold the writer,
// and what that does to capture writes. Over a memory of a million events
// whose full-text index was written in a thousand commits with the engine's
// own merging at its default (so it is spread over segments of several
// levels, as months of capture leave it), the
// compaction driver plans every index through the handle and steps it until
// nothing is left to merge, then releases the freed pages in batches, while another thread
// stores a capture every 2 ms through the handle; the reclaim runs the same
// way after a tenth of the events was deleted. Steps, releases and slices run
// under the handle's lock as its operations run them, and each hold of the
// connection is timed apart from the wait for it; the capture writes' latency is set against
// the same writes on the quiet memory. The generated memory is built once and
// kept in the temporary folder (ombrix-bench/); every run works on a copy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cached_memory.h"
#include "generated_events.h"
#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/db/capture/events.h"
#include "ombrix_core/daemon/db/search_index.h"
#include "ombrix_core/daemon/locked_connection.h"
#include "ombrix_memory/event_log/content_hash.h"
#include "ombrix_memory/maintenance/fts_compact/merge_step.h"
#include "ombrix_memory/maintenance/fts_compact/pages.h"
#include "ombrix_memory/maintenance/reclaim.h"
#include "ombrix_memory/testing/encrypted_db.h"

namespace {

namespace capture = ombrix_core::daemon::db::capture;
namespace fs = std::filesystem;
namespace fts_compact = ombrix_memory::maintenance::fts_compact;
namespace search_index = ombrix_core::daemon::db::search_index;
using ombrix_core::daemon::db::Db;
using ombrix_memory::sqlite::Connection;
using Clock = std::chrono::steady_clock;

constexpr int64_t kEvents = 1'000'000;
constexpr int64_t kEventsPerCommit = 1'000;
constexpr int64_t kStart = 1'700'000'000'000;
constexpr int64_t kSpacingMs = 2'592;  // a million events over a month
constexpr int kGeneratorVersion = 2;
constexpr const char* kTables[] = {"event_fts", "search_documents_fts", "knowledge_entities_fts"};

template <class T>
void check(const T& outcome) {
  if (outcome) return;
  if constexpr (requires { outcome.error().to_string(); }) throw std::runtime_error(outcome.error().to_string());
  throw std::runtime_error("the operation failed; the fault record has the cause");
}

double ms_since(Clock::time_point started) {
  return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

// Written in commits of 1,000 events; the engine merges the segments the
// commits leave as it always does, so the index has the shape it keeps
// between compactions.
void generate_memory(Connection& db) {
  const auto started = Clock::now();
  for (int64_t done = 0; done < kEvents; done += kEventsPerCommit) {
    check(db.execute_batch("BEGIN"));
    check(db.execute(bench_data::kGenerate, kEventsPerCommit, kStart + done * kSpacingMs, kSpacingMs));
    check(db.execute_batch("COMMIT"));
    if ((done + kEventsPerCommit) % 100'000 == 0) {
      std::fprintf(stderr, "generated %lld events\n", static_cast<long long>(done + kEventsPerCommit));
    }
  }
  check(db.execute_batch(bench_data::kGenerateThreads));
  check(db.execute_batch("DELETE FROM event_grams_pending; DELETE FROM dream_event_arrivals;"));
  std::fprintf(stderr, "memory of %lld events built in %.0f s\n", static_cast<long long>(kEvents),
               std::chrono::duration<double>(Clock::now() - started).count());
}

// A fresh copy of the kept memory, built first when missing. The kept
// memory's own connection stays open but idle, its log folded into the file.
fs::path fresh_copy() {
  const fs::path kept = bench_memory::cached_path("fts-compact-" + std::to_string(kEvents) + "-v" +
                                                  std::to_string(kGeneratorVersion));
  bench_memory::open_cached(kept, generate_memory);
  const fs::path copy = kept.parent_path() / "fts-compact-work.db";
  for (const char* suffix : {"-wal", "-shm"}) fs::remove(copy.string() + suffix);
  fs::copy_file(kept, copy, fs::copy_options::overwrite_existing);
  return copy;
}

struct Percentiles {
  double p50 = 0, p99 = 0, max = 0;
};

Percentiles percentiles(std::vector<double> ms) {
  if (ms.empty()) return {};
  std::ranges::sort(ms);
  return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)], ms.back()};
}

// Stores a new capture every 2 ms through the handle, as the poller does for
// changing windows, and times each write.
class CaptureWriter {
 public:
  explicit CaptureWriter(const Db& db) : db_(db), thread_([this] { run(); }) {}
  ~CaptureWriter() { stop(); }

  std::vector<double> stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    return latencies_;
  }

 private:
  void run() {
    for (int64_t i = 0; !stopping_; ++i) {
      const std::string content = "Roadmap review draft " + std::to_string(i) + ": the billing retry design";
      const int64_t ts = kStart + kEvents * kSpacingMs + i * 2'000;
      const capture::CapturedEvent event{.ts = ts,
                                         .source = "capture",
                                         .kind = "text",
                                         .app_bundle_id = "com.example.docs",
                                         .window_title = "(2) Roadmap review - Docs",
                                         .content = content,
                                         .content_hash = ombrix_memory::event_log::content_hash(content),
                                         .dwell_ms = 2'000,
                                         .display_id = std::nullopt,
                                         .window_bounds = std::nullopt};
      const auto started = Clock::now();
      if (!capture::try_capture(db_, event)) throw std::runtime_error("capture failed");
      latencies_.push_back(ms_since(started));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  const Db& db_;
  std::atomic<bool> stopping_{false};
  std::vector<double> latencies_;
  std::thread thread_;
};

void report_captures(benchmark::State& state, const std::vector<double>& latencies) {
  const Percentiles p = percentiles(latencies);
  state.counters["captures"] = static_cast<double>(latencies.size());
  state.counters["capture_p50_ms"] = p.p50;
  state.counters["capture_p99_ms"] = p.p99;
  state.counters["capture_max_ms"] = p.max;
}

// Runs `work` under the handle's lock as its operations do and times the
// hold alone: the wait for a capture that has the connection is left out.
template <class Work>
auto held(const Db& db, std::vector<double>& holds, Work&& work) {
  auto guard = db.connection()->lock();
  const auto started = Clock::now();
  auto outcome = work(guard.get());
  holds.push_back(ms_since(started));
  return outcome;
}

Db open_handle(const fs::path& path) {
  return Db::create(ombrix_memory::testing::open_encrypted(path), [] { return kStart + kEvents * kSpacingMs; });
}

// The same capture writes with nothing else running: the baseline.
void BM_CaptureWritesQuiet(benchmark::State& state) {
  const fs::path path = fresh_copy();
  Db db = open_handle(path);
  std::vector<double> latencies;
  for (auto _ : state) {
    CaptureWriter writer(db);
    std::this_thread::sleep_for(std::chrono::seconds(5));
    latencies = writer.stop();
  }
  report_captures(state, latencies);
}

// The compaction driver at `pages` pages a step: every index planned and
// stepped until a step makes no progress, then the freed pages released 256 at a time.
void BM_CompactionWhileCapturing(benchmark::State& state) {
  const auto pages = static_cast<uint32_t>(state.range(0));
  const fs::path path = fresh_copy();
  Db db = open_handle(path);
  std::vector<double> steps, releases, latencies;
  double segments_before = 0, segments_after = 0, released = 0;
  for (auto _ : state) {
    CaptureWriter writer(db);
    for (const char* table : kTables) {
      auto planned = search_index::fts_compact_plan(db, table);
      check(planned);
      segments_before += static_cast<double>(planned->segments);
      while (planned->next != search_index::NextStep::Done) {
        auto outcome = held(db, steps, [&](Connection& connection) {
          return fts_compact::merge_step(connection, table, planned->next, pages);
        });
        check(outcome);
        if (!outcome->progressed) break;
        planned = search_index::fts_compact_plan(db, table);
        check(planned);
      }
      segments_after += static_cast<double>(planned->segments);
    }
    while (true) {
      auto freed = held(db, releases, [](Connection& connection) {
        return fts_compact::release_free_pages(connection, 256);
      });
      check(freed);
      released += static_cast<double>(*freed);
      if (*freed == 0) break;
    }
    latencies = writer.stop();
  }
  const Percentiles step = percentiles(steps), release = percentiles(releases);
  state.counters["steps"] = static_cast<double>(steps.size());
  state.counters["step_p50_ms"] = step.p50;
  state.counters["step_max_ms"] = step.max;
  state.counters["release_max_ms"] = release.max;
  state.counters["pages_released"] = released;
  state.counters["segments_before"] = segments_before;
  state.counters["segments_after"] = segments_after;
  report_captures(state, latencies);
}

// The upkeep's reclaim of 8,192 pages after a tenth of the events went, its
// slices run under the handle's lock exactly as the handle runs them, each timed.
void BM_ReclaimWhileCapturing(benchmark::State& state) {
  const fs::path path = fresh_copy();
  {
    Connection setup = ombrix_memory::testing::open_encrypted(path);
    check(setup.execute_batch("DELETE FROM event_log WHERE id % 10 = 0"));
  }
  Db db = open_handle(path);
  std::vector<double> slices, latencies;
  ombrix_memory::maintenance::FreePages freed;
  for (auto _ : state) {
    CaptureWriter writer(db);
    auto reclaimed = ombrix_memory::maintenance::reclaim_space_in_pages(
        8'192,
        [&](ombrix_memory::maintenance::ReclaimStep step) -> std::expected<void, ombrix_memory::MemoryError> {
          auto done = held(db, slices, step);
          if (!done) return std::unexpected(done.error());
          return {};
        },
        db.monotonic_clock());
    check(reclaimed);
    freed = *reclaimed;
    latencies = writer.stop();
  }
  const Percentiles slice = percentiles(slices);
  state.counters["slices"] = static_cast<double>(slices.size());
  state.counters["slice_p50_ms"] = slice.p50;
  state.counters["slice_max_ms"] = slice.max;
  state.counters["pages_freed"] = static_cast<double>(freed.before - freed.after);
  report_captures(state, latencies);
}

BENCHMARK(BM_CaptureWritesQuiet)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompactionWhileCapturing)->Arg(16)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReclaimWhileCapturing)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
