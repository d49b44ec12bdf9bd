#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/sql.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_memory::testing {

// A new encrypted memory in its own temporary folder, migrated with the real
// migrations to the current schema.
class MigratedMemory {
 public:
  MigratedMemory() { migrate_rest(db_); }

  sqlite::Connection& db() { return db_; }
  // The database file, for tests that open a second connection to it.
  std::filesystem::path path() const { return dir_ / "memory.db"; }

 private:
  TempDir dir_;
  sqlite::Connection db_ = open_encrypted(path());
};

// A test fixture holding a migrated memory. The memory is migrated while the
// fixture is constructed, so derived fixtures can add rows in their member initialisers.
class MigratedMemoryTest : public ::testing::Test {
 protected:
  MigratedMemory memory_;
  sqlite::Connection& db_ = memory_.db();
};

}  // namespace ombrix_memory::testing
