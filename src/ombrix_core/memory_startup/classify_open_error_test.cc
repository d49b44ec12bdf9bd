#include "ombrix_core/memory_startup/classify_open_error.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace ombrix_core::memory_startup {
namespace {

using ombrix_memory::MemoryError;
using ombrix_memory::migration_runner::RunnerError;
using ombrix_memory::sqlite::SqliteError;
using ombrix_memory::sqlite::SqliteErrorKind;
using Failure = DatabaseStartupFailure;

TEST(ClassifyOpenErrorTest, StorageErrorsAreStorageAndMigrationsUpdateUnlessTheEngineSaysOtherwise) {
  struct Case {
    const char* name;
    MemoryError error;
    Failure failure;
    std::string log;
  };
  const auto failed = [](int code) { return SqliteError::failure(code, "engine"); };
  const auto migration = [&](int code, uint32_t applied) {
    return RunnerError("`error applying update`, `engine`", failed(code), applied);
  };
  const std::vector<Case> cases{
      {"busy", failed(SQLITE_BUSY), Failure::StorageUnavailable, ""},
      {"extended I/O error", failed(SQLITE_IOERR_SHORT_READ), Failure::StorageUnavailable, ""},
      {"full", failed(SQLITE_FULL), Failure::StorageUnavailable, ""},
      {"cannot open", failed(SQLITE_CANTOPEN), Failure::StorageUnavailable, ""},
      {"read-only", failed(SQLITE_READONLY), Failure::StorageUnavailable, ""},
      {"locking protocol", failed(SQLITE_PROTOCOL), Failure::StorageUnavailable, ""},
      {"not a database", failed(SQLITE_NOTADB), Failure::OpenFailed, ""},
      {"corrupt", failed(SQLITE_CORRUPT), Failure::OpenFailed, ""},
      {"plain error", failed(SQLITE_ERROR), Failure::OpenFailed, ""},
      {"not a failed call", SqliteError::of(SqliteErrorKind::InvalidPath), Failure::OpenFailed, ""},
      {"migration on a full disk", migration(SQLITE_FULL, 2), Failure::StorageUnavailable,
       "[quiln] memory schema upgrade failed: driver error (2 applied this run, class: Some(StorageUnavailable))\n"},
      {"migration on a damaged file", migration(SQLITE_CORRUPT, 0), Failure::OpenFailed,
       "[quiln] memory schema upgrade failed: driver error (0 applied this run, class: Some(OpenFailed))\n"},
      {"migration statement error", migration(SQLITE_CONSTRAINT, 1), Failure::UpdateFailed,
       "[quiln] memory schema upgrade failed: driver error (1 applied this run, class: None)\n"},
      {"migration statement not compiled",
       RunnerError("`error applying update`, `x`", SqliteError::sql_input(SQLITE_ERROR, "x", "SELEC", 0), 0),
       Failure::UpdateFailed,
       "[quiln] memory schema upgrade failed: driver error (0 applied this run, class: None)\n"},
      {"history check", RunnerError("migration V50__x is missing from the filesystem"), Failure::UpdateFailed,
       "[quiln] memory schema upgrade failed: migration V50__x is missing from the filesystem\n"},
      {"history unreadable", MemoryError::HistoryUnreadable{"schema_migration_history is a view"},
       Failure::UpdateFailed, "[quiln] memory schema upgrade failed: migration history unreadable\n"},
      {"integrity", MemoryError::Integrity{"*** in database main ***"}, Failure::OpenFailed, ""},
      {"empty provenance", MemoryError::EmptyProvenance{}, Failure::OpenFailed, ""},
      {"history mismatch", MemoryError::HistoryMismatch{137}, Failure::OpenFailed, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(classify_open_error(c.error), c.failure);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.log);
  }
}

}  // namespace
}  // namespace ombrix_core::memory_startup
