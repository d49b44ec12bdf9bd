#pragma once

// Generated memories that take long to write, built once and kept in the
// temporary folder ($TMPDIR/ombrix-bench/) for every later run.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "ombrix_memory/migrations.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/testing/encrypted_db.h"

namespace bench_memory {

namespace fs = std::filesystem;

// Where the memory `name` is kept; a name carries its generator's version, so
// a changed generator builds a new memory instead of reusing a stale one.
inline fs::path cached_path(const std::string& name) {
  const fs::path folder = fs::temp_directory_path() / "ombrix-bench";
  fs::create_directories(folder);
  return folder / (name + ".db");
}

// The memory at `path`, opened once per process. A missing memory is first
// built by `generate` on a migrated connection to a partial file, renamed
// into place once that connection has closed (and so folded its write-ahead
// log into the file): renamed while open, the log would keep the old name
// and the last pages written would never reach the kept memory.
template <class Generate>
ombrix_memory::sqlite::Connection& open_cached(const fs::path& path, Generate&& generate) {
  // Left open at exit on purpose: SQLCipher's own exit handlers run before
  // static destructors, and closing a connection after them crashes.
  static auto& open = *new std::map<fs::path, ombrix_memory::sqlite::Connection>();
  if (auto found = open.find(path); found != open.end()) return found->second;
  if (!fs::exists(path)) {
    const fs::path partial = path.string() + ".partial";
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(partial.string() + suffix);
    {
      ombrix_memory::sqlite::Connection db = ombrix_memory::testing::open_encrypted(partial);
      if (auto migrated = ombrix_memory::migrate_and_check(db); !migrated) {
        std::fprintf(stderr, "%s\n", migrated.error().to_string().c_str());
        std::exit(1);
      }
      generate(db);
    }
    fs::rename(partial, path);
  }
  return open.emplace(path, ombrix_memory::testing::open_encrypted(path)).first->second;
}

}  // namespace bench_memory
