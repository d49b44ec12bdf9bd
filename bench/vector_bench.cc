// Nearest-neighbour search of the warm vector layer over generated memories of
// 100k and 1M 384-dimensional vectors, against a brute-force scan of the same
// vectors held in memory, and the scan of one cold partition of 8-bit codes.
// The memories are built once and kept in the temporary folder
// (ombrix-bench/), since a million vectors take a while to write.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ombrix_memory/cold.h"
#include "ombrix_memory/migrations.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/vectors.h"
#include "ombrix_memory/vector.h"

namespace {

namespace fs = std::filesystem;
using ombrix_memory::sqlite::Connection;
namespace testing = ombrix_memory::testing;

// Bumped whenever the generated memories change, so stale ones are rebuilt.
constexpr int kGeneratorVersion = 1;
constexpr int64_t kDay = 86'400'000;
constexpr int64_t kStart = 1'767'225'600'000;  // 2026-01-01, the first day of a partition (681)
constexpr size_t kTop = 10;

// The vector of the i-th generated event; queries use seeds past every event's.
std::vector<float> event_vector(int64_t i) { return testing::unit_vector(static_cast<uint64_t>(i)); }
std::vector<float> query_vector(int64_t i) { return testing::unit_vector(1'000'000'000 + static_cast<uint64_t>(i)); }

void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

template <class Value>
Value checked(std::expected<Value, ombrix_memory::sqlite::SqliteError> value) {
  if (!value) fail(value.error().to_string());
  return std::move(*value);
}
void checked(std::expected<void, ombrix_memory::sqlite::SqliteError> done) {
  if (!done) fail(done.error().to_string());
}

fs::path bench_path(const std::string& name) {
  const fs::path folder = fs::temp_directory_path() / "ombrix-bench";
  fs::create_directories(folder);
  return folder / (name + "-v" + std::to_string(kGeneratorVersion) + ".db");
}

void remove_with_journal(const fs::path& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(path.string() + suffix);
}

// Builds a memory at `path` with `fill`, written under another name and
// renamed only once complete and closed, so an interrupted build is never
// taken for a finished one and no write-ahead log is left behind under the old name.
template <class Fill>
void build_memory(const fs::path& path, Fill&& fill) {
  const fs::path partial = path.string() + ".partial";
  remove_with_journal(partial);
  {
    Connection db = testing::open_encrypted(partial);
    if (auto migrated = ombrix_memory::migrate_and_check(db); !migrated) fail(migrated.error().to_string());
    const auto started = std::chrono::steady_clock::now();
    fill(db);
    checked(db.execute_batch("PRAGMA wal_checkpoint(TRUNCATE)"));
    std::fprintf(stderr, "%s built in %.0f s\n", path.filename().c_str(),
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  }
  remove_with_journal(partial.string() + "-wal");
  fs::rename(partial, path);
}

// `count` events spread evenly over 30 days from `start`, each with its warm
// vector, the vectors of `first` onwards.
void add_warm_events(Connection& db, int64_t first, int64_t count, int64_t start) {
  checked(db.execute_batch("BEGIN"));
  for (int64_t i = 0; i < count; ++i) {
    const int64_t id = checked(testing::insert_event(db, start + i * 30 * kDay / count));
    checked(testing::insert_warm(db, id, event_vector(first + i)));
    if ((i + 1) % 50'000 == 0) {
      checked(db.execute_batch("COMMIT; BEGIN"));
      std::fprintf(stderr, "  %lld vectors\n", static_cast<long long>(first + i + 1));
    }
  }
  checked(db.execute_batch("COMMIT"));
}

Connection& open_memory(const std::string& name, const std::function<void(Connection&)>& fill) {
  // Left open at exit on purpose: SQLCipher's own exit handlers run before
  // static destructors, and closing a connection after them crashes.
  static auto& open = *new std::map<std::string, Connection>();
  if (auto found = open.find(name); found != open.end()) return found->second;
  const fs::path path = bench_path(name);
  if (!fs::exists(path)) build_memory(path, fill);
  return open.emplace(name, testing::open_encrypted(path)).first->second;
}

// The warm window of a month, as the desktop keeps it: `vectors` events over 30 days.
Connection& warm_memory(int64_t vectors) {
  return open_memory("vectors-warm-" + std::to_string(vectors),
                     [vectors](Connection& db) { add_warm_events(db, 0, vectors, kStart); });
}

// The same vectors in memory, one after another: the brute-force baseline.
const std::vector<float>& vectors_in_memory(int64_t vectors) {
  static auto& loaded = *new std::map<int64_t, std::vector<float>>();
  auto& all = loaded[vectors];
  if (all.empty()) {
    all.reserve(static_cast<size_t>(vectors) * testing::kDimensions);
    for (int64_t i = 0; i < vectors; ++i) {
      const auto vector = event_vector(i);
      all.insert(all.end(), vector.begin(), vector.end());
    }
  }
  return all;
}

// Three cold partitions of 10k, 40k and 100k events: a light month, a usual
// one and a heavy one. They get there by the real demotion, whose rate is printed.
constexpr int64_t kPartitionSizes[] = {10'000, 40'000, 100'000};

Connection& cold_memory() {
  return open_memory("vectors-cold", [](Connection& db) {
    int64_t first = 0;
    for (int64_t partition = 0; partition < 3; ++partition) {
      const int64_t size = kPartitionSizes[partition];
      add_warm_events(db, first, size, kStart + partition * ombrix_memory::cold::kPartitionMs);
      first += size;
    }
    const auto started = std::chrono::steady_clock::now();
    checked(db.execute_batch("BEGIN"));
    const size_t demoted = checked(ombrix_memory::cold::demote_older_than(db, std::numeric_limits<int64_t>::max()));
    checked(db.execute_batch("COMMIT"));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::fprintf(stderr, "demoted %zu vectors in %.1f s (%.0f per second)\n", demoted, seconds,
                 static_cast<double>(demoted) / seconds);
  });
}

// Every search is timed on its own so the percentiles can be reported. The
// 64 query vectors are made before the clock starts.
template <class Search>
void measure(benchmark::State& state, Search&& search) {
  std::vector<std::vector<float>> queries;
  for (int64_t i = 0; i < 64; ++i) queries.push_back(query_vector(i));
  std::vector<double> ms;
  for (auto _ : state) {
    const std::vector<float>& query = queries[ms.size() % queries.size()];
    const auto started = std::chrono::steady_clock::now();
    search(query);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
  }
  std::ranges::sort(ms);
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
}

std::vector<int64_t> ids_of(const std::vector<ombrix_memory::vector::VectorHit>& hits) {
  std::vector<int64_t> ids;
  for (const auto& hit : hits) ids.push_back(hit.rowid);
  return ids;
}

// The squared distance in eight independent sums, which the compiler turns
// into vector instructions: one running sum would fix the order of additions
// and keep the loop scalar.
float squared_distance(const float* vector, std::span<const float> query) {
  float lanes[8] = {};
  for (size_t i = 0; i < testing::kDimensions; i += 8) {
    for (size_t lane = 0; lane < 8; ++lane) {
      const float difference = vector[i + lane] - query[i + lane];
      lanes[lane] += difference * difference;
    }
  }
  float sum = 0.0f;
  for (const float lane : lanes) sum += lane;
  return sum;
}

// The top ten by a scan of every vector in memory: squared distances, a bounded heap.
std::vector<int64_t> brute_force(const std::vector<float>& all, std::span<const float> query) {
  std::vector<std::pair<float, int64_t>> best;
  const size_t count = all.size() / testing::kDimensions;
  for (size_t row = 0; row < count; ++row) {
    const float distance = squared_distance(all.data() + row * testing::kDimensions, query);
    if (best.size() == kTop && distance >= best.front().first) continue;
    best.emplace_back(distance, static_cast<int64_t>(row) + 1);  // event ids start at 1
    std::ranges::push_heap(best);
    if (best.size() > kTop) {
      std::ranges::pop_heap(best);
      best.pop_back();
    }
  }
  std::ranges::sort_heap(best);
  std::vector<int64_t> ids;
  for (const auto& [distance, id] : best) ids.push_back(id);
  return ids;
}

void BM_WarmSearch(benchmark::State& state) {
  Connection& db = warm_memory(state.range(0));
  const bool whole_table_cached = state.range(1) != 0;
  const int64_t usual_cache = checked(db.query_row(
      "PRAGMA cache_size", [](const ombrix_memory::sqlite::Statement& row) { return row.column_int64(0); }));
  if (whole_table_cached) {
    // 2 KiB a vector holds the table: its pages are decrypted once, not at every search.
    checked(db.execute_batch("PRAGMA cache_size = -" + std::to_string(state.range(0) * 2)));
  }
  state.SetLabel(whole_table_cached ? "page cache holds the table" : "the memory's page cache");
  measure(state, [&](const std::vector<float>& query) {
    auto hits = ombrix_memory::vector::knn_scored(db, query, kTop);
    if (!hits) state.SkipWithError(hits.error().to_string().c_str());
  });
  const std::vector<float>& all = vectors_in_memory(state.range(0));
  bool agrees = true;
  for (int64_t query = 0; query < 3; ++query) {
    auto hits = ombrix_memory::vector::knn_scored(db, query_vector(query), kTop);
    agrees = agrees && hits && ids_of(*hits) == brute_force(all, query_vector(query));
  }
  state.counters["agrees_with_brute_force"] = agrees ? 1 : 0;
  checked(db.execute_batch("PRAGMA cache_size = " + std::to_string(usual_cache)));
}

void BM_BruteForceInMemory(benchmark::State& state) {
  const std::vector<float>& all = vectors_in_memory(state.range(0));
  measure(state, [&](const std::vector<float>& query) { benchmark::DoNotOptimize(brute_force(all, query)); });
}

// The last day of the month: a thirtieth of the vectors pass the time filter.
void BM_WarmRangeSearch(benchmark::State& state) {
  Connection& db = warm_memory(state.range(0));
  measure(state, [&](const std::vector<float>& query) {
    auto hits = ombrix_memory::vector::knn_range_scored(db, query, kStart + 29 * kDay, kStart + 30 * kDay, kTop);
    if (!hits) state.SkipWithError(hits.error().to_string().c_str());
  });
}

void BM_ColdPartitionScan(benchmark::State& state) {
  Connection& db = cold_memory();
  const int64_t partition = ombrix_memory::cold::partition_of(kStart) + state.range(0);
  const int64_t vectors = kPartitionSizes[state.range(0)];
  state.SetLabel(std::to_string(vectors / 1'000) + "k vectors");
  measure(state, [&](const std::vector<float>& query) {
    auto hits = testing::cold_nearest(db, query, kTop, partition);
    if (!hits) state.SkipWithError(hits.error().to_string().c_str());
  });
  state.SetItemsProcessed(state.iterations() * vectors);
}

// A search over a million vectors can take seconds, so those take a fixed
// number of searches instead of filling a minimum time.
void over_100k(benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->MinTime(2.0); }
void over_1m(benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->Iterations(8); }
BENCHMARK(BM_WarmSearch)->Args({100'000, 0})->Args({100'000, 1})->Apply(over_100k);
BENCHMARK(BM_WarmSearch)->Args({1'000'000, 0})->Args({1'000'000, 1})->Apply(over_1m);
BENCHMARK(BM_BruteForceInMemory)->Arg(100'000)->Apply(over_100k);
BENCHMARK(BM_BruteForceInMemory)->Arg(1'000'000)->Apply(over_1m);
BENCHMARK(BM_WarmRangeSearch)->Arg(100'000)->Apply(over_100k);
BENCHMARK(BM_WarmRangeSearch)->Arg(1'000'000)->Apply(over_1m);
BENCHMARK(BM_ColdPartitionScan)->DenseRange(0, 2)->Apply(over_100k);

}  // namespace
