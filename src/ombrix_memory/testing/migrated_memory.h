#pragma once

#include <gtest/gtest.h>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/sql.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_memory::testing {

// A test fixture holding a new encrypted memory in its own folder, migrated
// with the real migrations to the current schema.
class MigratedMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override { migrate_rest(db_); }

  TempDir dir_;
  sqlite::Connection db_ = open_encrypted(dir_ / "memory.db");
};

}  // namespace ombrix_memory::testing
