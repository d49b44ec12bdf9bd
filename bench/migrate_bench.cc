// The desktop migrates the memory on every start; a new memory must be ready
// at once, so creating the whole schema is measured here.
#include <benchmark/benchmark.h>

#include "ombrix_memory/migrations.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace {

using ombrix_memory::testing::TempDir;

void BM_MigrateNewMemory(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TempDir dir;
    auto db = ombrix_memory::testing::open_encrypted(dir / "memory.db");
    state.ResumeTiming();
    auto migrated = ombrix_memory::migrate_and_check(db);
    if (!migrated) state.SkipWithError(migrated.error().to_string().c_str());
  }
}
BENCHMARK(BM_MigrateNewMemory)->Unit(benchmark::kMillisecond);

// The check every later start pays: read and verify the history, apply nothing.
void BM_MigrateCurrentMemory(benchmark::State& state) {
  TempDir dir;
  auto db = ombrix_memory::testing::open_encrypted(dir / "memory.db");
  if (!ombrix_memory::migrate_and_check(db)) state.SkipWithError("first migration failed");
  for (auto _ : state) {
    auto migrated = ombrix_memory::migrate_and_check(db);
    if (!migrated) state.SkipWithError(migrated.error().to_string().c_str());
  }
}
BENCHMARK(BM_MigrateCurrentMemory)->Unit(benchmark::kMillisecond);

}  // namespace
