// Every component reaches the memory through named Db operations, so the cost
// of the access rules (lock, fence check, fault bookkeeping) must stay small
// next to the statement itself; and readers must not queue behind a busy writer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "ombrix_base/try.h"
#include "ombrix_core/daemon/db.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace {

using ombrix_core::daemon::db::Db;
using ombrix_memory::sqlite::Connection;
using ombrix_memory::sqlite::SqliteError;
using ombrix_memory::sqlite::Statement;
using ombrix_memory::testing::TempDir;

constexpr std::string_view kLookup = "SELECT body FROM notes WHERE id = ?";

struct Memory {
  Memory() : db(open()) {
    (void)db.with_conn("bench.seed", [](Connection& c) {
      return c.execute_batch(
          "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT NOT NULL) STRICT;"
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
          "INSERT INTO notes (body) SELECT 'note ' || i FROM n;");
    });
  }
  Db open() { return *Db::open_encrypted(dir.path() / "memory.db", ombrix_memory::testing::test_key(), [] { return 0; }); }
  TempDir dir;
  Db db;
};

std::expected<std::string, SqliteError> lookup(Connection& c, int64_t id) {
  return c.query_row(kLookup, [](const Statement& row) { return row.column_text(0); }, id);
}

// The baseline: the same statement on a bare connection, no handle around it.
void BM_BareStatement(benchmark::State& state) {
  Memory memory;
  Connection bare = ombrix_memory::testing::open_encrypted(memory.dir.path() / "memory.db");
  int64_t id = 0;
  for (auto _ : state) benchmark::DoNotOptimize(lookup(bare, id++ % 10000 + 1));
}
BENCHMARK(BM_BareStatement);

void BM_NamedOperation(benchmark::State& state) {
  Memory memory;
  int64_t id = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(memory.db.with_conn("notes.get", [&](Connection& c) { return lookup(c, id++ % 10000 + 1); }));
  }
}
BENCHMARK(BM_NamedOperation);

// Reads on the lookup reader while a writer keeps the main connection busy.
void BM_ReaderWhileWriterBusy(benchmark::State& state) {
  Memory memory;
  Db handle = Db(memory.db).with_lookup_read_connection(ombrix_memory::testing::open_encrypted(memory.dir.path() / "memory.db"));
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    while (!stop) {
      (void)handle.with_conn_mut_transaction("notes.append", [](Connection& c) -> std::expected<void, SqliteError> {
        for (int i = 0; i < 50; ++i) {
          OMBRIX_TRY(c.execute("INSERT INTO notes (body) VALUES ('busy')"));
        }
        return {};
      });
    }
  });
  Db reader = handle.lookup_reader();
  int64_t id = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(reader.with_conn("notes.get", [&](Connection& c) { return lookup(c, id++ % 10000 + 1); }));
  }
  stop = true;
  writer.join();
}
BENCHMARK(BM_ReaderWhileWriterBusy)->UseRealTime();

// Eight threads writing and eight reading, all through the main connection's
// lock, for a few seconds: how long the unluckiest operation waited for it.
// A lock that lets a thread that just let go take it straight back can keep
// another waiting for as long as the load lasts.
void BM_LockWaitUnderContention(benchmark::State& state) {
  constexpr int kThreadsPerKind = 8;
  const auto duration = std::chrono::seconds(state.range(0));
  Memory memory;
  std::vector<int64_t> waits_us;
  for (auto _ : state) {
    const auto stop_at = std::chrono::steady_clock::now() + duration;
    std::vector<std::vector<int64_t>> per_thread(2 * kThreadsPerKind);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2 * kThreadsPerKind; ++t) {
      threads.emplace_back([&, t] {
        const bool writes = t < kThreadsPerKind;
        int64_t id = t;
        while (std::chrono::steady_clock::now() < stop_at) {
          std::chrono::nanoseconds wait{};
          if (writes) {
            (void)memory.db.with_conn_measuring_wait("notes.append", wait, [](Connection& c) {
              return c.execute("INSERT INTO notes (body) VALUES ('contended')");
            });
          } else {
            (void)memory.db.with_conn_measuring_wait("notes.get", wait,
                                                     [&](Connection& c) { return lookup(c, id++ % 10000 + 1); });
          }
          per_thread[t].push_back(std::chrono::duration_cast<std::chrono::microseconds>(wait).count());
        }
      });
    }
    for (auto& thread : threads) thread.join();
    for (const auto& waits : per_thread) waits_us.insert(waits_us.end(), waits.begin(), waits.end());
  }
  std::sort(waits_us.begin(), waits_us.end());
  const auto at = [&](double fraction) {
    return waits_us.empty() ? 0.0 : static_cast<double>(waits_us[static_cast<size_t>(fraction * (waits_us.size() - 1))]) / 1000;
  };
  state.counters["operations"] = static_cast<double>(waits_us.size());
  state.counters["p50_wait_ms"] = at(0.5);
  state.counters["p99_wait_ms"] = at(0.99);
  state.counters["max_wait_ms"] = at(1.0);
}
BENCHMARK(BM_LockWaitUnderContention)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
