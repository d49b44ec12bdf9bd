// Every component reaches the memory through named Db operations, so the cost
// of the access rules (lock, fence check, fault bookkeeping) must stay small
// next to the statement itself; and readers must not queue behind a busy writer.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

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
          if (auto done = c.execute("INSERT INTO notes (body) VALUES ('busy')"); !done) return std::unexpected(done.error());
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

}  // namespace
