// The desktop's memory start-up against the plain open it is built around:
// memory_db (keychain warm-up, folder and backup runtime, store checks, the
// key, the schema check, the handle with its ten side connections) up to the
// hand-over, and Db::open_encrypted of the same file (key, pragmas, schema
// check), over a memory of 1,000,000 events already at the current schema.
// The memory is built once and kept in the temporary folder (ombrix-bench/).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "generated_events.h"
#include "ombrix_core/backup/desktop_backups.h"
#include "ombrix_core/daemon/db.h"
#include "ombrix_core/memory_startup/memory_db.h"
#include "ombrix_memory/migrations.h"
#include "ombrix_memory/testing/encrypted_db.h"

namespace {

namespace fs = std::filesystem;
namespace memory_startup = ombrix_core::memory_startup;
using ombrix_core::daemon::db::Db;

constexpr int64_t kEvents = 1'000'000;
constexpr int64_t kStart = 1'700'000'000'000;
constexpr int64_t kSpacingMs = 2'000;
constexpr int kGeneratorVersion = 1;

template <class T>
void check(const T& outcome) {
  if (!outcome) throw std::runtime_error(outcome.error().to_string());
}

// Built under another name and renamed once its connection has closed, so the
// kept file holds every page.
fs::path data_folder() {
  const fs::path folder = fs::temp_directory_path() / "ombrix-bench" /
                          ("memstart-" + std::to_string(kEvents) + "-v" + std::to_string(kGeneratorVersion));
  if (fs::exists(folder / "memory.db")) return folder;
  fs::create_directories(folder);
  const fs::path partial = folder / "memory.db.partial";
  for (const char *suffix : {"", "-wal", "-shm"}) fs::remove(partial.string() + suffix);
  {
    auto setup = ombrix_memory::testing::open_encrypted(partial);
    check(ombrix_memory::migrate_and_check(setup));
    check(setup.execute_batch("BEGIN"));
    check(setup.execute(bench_data::kGenerate, kEvents, kStart, kSpacingMs));
    check(setup.execute_batch(bench_data::kGenerateThreads));
    check(setup.execute_batch("COMMIT"));
  }
  fs::rename(partial, folder / "memory.db");
  return folder;
}

int64_t clock_ms() { return kStart + kEvents * kSpacingMs; }

void BM_MemoryDbToHandOver(benchmark::State& state) {
  const fs::path folder = data_folder();
  const std::string hex(64, 'a');
  namespace keychain = ombrix_platform::keychain;
  const memory_startup::SecretStore secrets{
      .get = [&](std::string_view name) -> std::expected<keychain::Secret, keychain::Status> {
        if (name == memory_startup::kMemoryDbKeyItem) return keychain::Secret(hex);
        return std::unexpected(keychain::kItemNotFound);
      },
      .set = [](std::string_view, const keychain::Secret&) { return keychain::kAuthFailed; }};
  ombrix_core::backup::DesktopBackups backups(
      [&](memory_startup::LiveStore store) { return memory_startup::db_key_for_state(secrets, store); });
  const memory_startup::StartupContext context{
      .app_data_dir = [&] { return std::expected<fs::path, std::string>(folder); },
      .show_onboarding = false,
      .keychain = secrets,
      .backups = &backups,
      .dream_outcome_path = std::nullopt,
      .clock = clock_ms};
  for (auto _ : state) {
    std::optional<memory_startup::MemoryStartupOutcome> outcome = memory_startup::memory_db(context);
    if (!*outcome) throw std::runtime_error(std::string(memory_startup::failure_text(outcome->error())));
    state.PauseTiming();
    outcome.reset();
    state.ResumeTiming();
  }
}

void BM_OpenEncrypted(benchmark::State& state) {
  const fs::path live = data_folder() / "memory.db";
  const ombrix_memory::DbKey key = ombrix_memory::testing::test_key();
  for (auto _ : state) {
    std::optional<std::expected<Db, ombrix_memory::MemoryError>> db = Db::open_encrypted(live, key, clock_ms);
    check(*db);
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_MemoryDbToHandOver)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_OpenEncrypted)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace
