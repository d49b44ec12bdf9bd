// A verified backup of a 1 GB memory (prepare, page copy, flush, verification,
// publication with rotation) against a plain copy of the same file flushed to
// disk, and the two halves of the backup on their own. The memory is built once
// and kept in the temporary folder (ombrix-bench/); each run writes its copies
// into a folder of its own there and removes it at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "ombrix_base/monotonic_clock.h"
#include "ombrix_memory/backup/coordinator.h"
#include "ombrix_memory/backup/verify.h"
#include "ombrix_memory/migrations.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/transaction.h"
#include "ombrix_memory/testing/encrypted_db.h"

namespace {

namespace fs = std::filesystem;
namespace backup = ombrix_memory::backup;
using ombrix_memory::sqlite::Connection;

// Bumped whenever the generated memory changes, so a stale one is rebuilt.
constexpr int kGeneratorVersion = 2;
constexpr int64_t kRows = 212 * 1024;  // 4000-byte blobs: about 1 GB of pages
constexpr int64_t kNow = 1'800'000'000'000;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

fs::path bench_folder() {
  const fs::path folder = fs::temp_directory_path() / "ombrix-bench";
  fs::create_directories(folder);
  return folder;
}

// A migrated memory with about 1 GB of rows beside the schema, checkpointed so
// that the main file holds every page.
void build_memory(const fs::path& path) {
  const fs::path partial = path.string() + ".partial";
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(partial.string() + suffix);
  {
    Connection db = ombrix_memory::testing::open_encrypted(partial);
    if (auto migrated = ombrix_memory::migrate_and_check(db); !migrated) fail(migrated.error().to_string());
    auto filled = db.execute_batch(
        "CREATE TABLE bench_filler (id INTEGER PRIMARY KEY, body BLOB NOT NULL) STRICT;"
        "BEGIN;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(kRows) +
        ") INSERT INTO bench_filler (body) SELECT randomblob(4000) FROM n;"
        "COMMIT;"
        "PRAGMA wal_checkpoint(TRUNCATE);");
    if (!filled) fail(filled.error().to_string());
  }
  fs::rename(partial, path);
}

struct Memory {
  fs::path path;
  uint64_t bytes;
};

const Memory& memory() {
  static const Memory built = [] {
    const fs::path path = bench_folder() / ("backup-1gb-v" + std::to_string(kGeneratorVersion) + ".db");
    if (!fs::exists(path)) build_memory(path);
    return Memory{path, fs::file_size(path)};
  }();
  return built;
}

// The folder this run writes its copies into, removed when the program ends.
class RunFolder {
 public:
  RunFolder() : path_(bench_folder() / ("backup-run-" + std::to_string(getpid()))) {
    fs::remove_all(path_);
    backup::RealFilesystem disk;
    if (!disk.ensure_private_directory(path_)) fail("cannot make " + path_.string());
  }
  ~RunFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

const fs::path& run_folder() {
  static RunFolder folder;
  return folder.path();
}

backup::BackupCoordinator coordinator() {
  return backup::BackupCoordinator(run_folder(), backup::BackupSettings{}, std::make_shared<backup::RealFilesystem>(),
                                   std::make_shared<backup::ThreadSleeper>(), ombrix_base::MonotonicClock::steady(),
                                   7 * 86'400'000);
}

// A read connection to the memory, as the handle's backup opens one.
Connection& source() {
  // Left open at exit on purpose: SQLCipher's own exit handlers run before
  // static destructors, and closing a connection after them crashes.
  static Connection& open = *new Connection(ombrix_memory::testing::open_encrypted(memory().path));
  return open;
}

// The page copy as the handle runs it: inside one read transaction on its own
// connection, so the copy reads one consistent state of the memory.
std::expected<backup::PendingSnapshot, std::string> copy(const backup::BackupCoordinator& backups, int64_t timestamp,
                                                         const char* token) {
  auto prepared = backups.prepare_snapshot(ombrix_memory::testing::test_key(), timestamp, token);
  if (!prepared) return std::unexpected(std::string(backup::to_string(prepared.error())));
  auto read = ombrix_memory::sqlite::Transaction::begin(source());
  if (!read || !source().execute_batch("SELECT count(*) FROM sqlite_schema")) return std::unexpected("no read");
  auto pending = backups.copy_prepared_to_closed(source(), std::move(*prepared));
  if (!pending) return std::unexpected(std::string(backup::to_string(pending.error())));
  return std::move(*pending);
}

void report(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * memory().bytes));
  state.counters["MB"] = static_cast<double>(memory().bytes) / 1e6;
}

// The baseline: the file copied by the kernel and flushed to stable storage.
void BM_PlainFileCopy(benchmark::State& state) {
  const fs::path target = run_folder() / "plain-copy.db";
  for (auto _ : state) {
    fs::remove(target);
    fs::copy_file(memory().path, target);
    const int fd = ::open(target.c_str(), O_RDONLY);
    if (fd < 0 || fsync(fd) != 0) state.SkipWithError("flush failed");
    if (fd >= 0) ::close(fd);
  }
  fs::remove(target);
  report(state);
}

// The whole verified backup, or only its first half: the page copy into a keyed file.
void BM_Backup(benchmark::State& state, bool publish) {
  const backup::BackupCoordinator backups = coordinator();
  int64_t timestamp = kNow;
  for (auto _ : state) {
    auto pending = copy(backups, ++timestamp, "bench");
    if (!pending) return state.SkipWithError(pending.error().c_str());
    if (!publish) {
      state.PauseTiming();
      fs::remove(pending->temporary_path);
      state.ResumeTiming();
      continue;
    }
    auto published = backups.publish(ombrix_memory::testing::test_key(), std::move(*pending), true);
    if (!published) return state.SkipWithError(std::string(backup::to_string(published.error())).c_str());
  }
  (void)backups.wipe_all();
  report(state);
}

// The second half: verifying the copy.
void BM_VerificationOnly(benchmark::State& state) {
  const backup::BackupCoordinator backups = coordinator();
  auto pending = copy(backups, kNow, "verify");
  if (!pending) return state.SkipWithError(pending.error().c_str());
  backup::RealFilesystem disk;
  for (auto _ : state) {
    if (!backup::verify_snapshot_classified(disk, pending->temporary_path, ombrix_memory::testing::test_key())
             .verified()) {
      return state.SkipWithError("verification failed");
    }
  }
  fs::remove(pending->temporary_path);
  report(state);
}

BENCHMARK(BM_PlainFileCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_Backup, verified, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_Backup, page_copy_only, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_VerificationOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
