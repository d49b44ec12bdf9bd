#pragma once

#include <filesystem>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/sql.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_memory::testing {

// An encrypted memory at the current schema in its own temporary folder.
class MigratedMemory {
 public:
  MigratedMemory() : db_(open_encrypted(dir_ / "memory.db")) { migrate_rest(db_); }

  sqlite::Connection& db() { return db_; }
  const std::filesystem::path& folder() const { return dir_.path(); }

 private:
  TempDir dir_;
  sqlite::Connection db_;
};

}  // namespace ombrix_memory::testing
