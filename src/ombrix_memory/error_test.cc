#include "ombrix_memory/error.h"

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <string>

namespace ombrix_memory {
namespace {

using sqlite::SqliteError;
using sqlite::SqliteErrorKind;

TEST(MemoryErrorText, MatchesTheDocumentedWording) {
  struct Case {
    MemoryError error;
    std::string text;
  };
  const Case cases[] = {
      {SqliteError::failure(SQLITE_BUSY, "database is locked"), "sqlite: database is locked"},
      {SqliteError::sql_input(SQLITE_ERROR, "near \"SELEC\": syntax error", "SELEC 1", 0),
       "sqlite: near \"SELEC\": syntax error in SELEC 1 at offset 0"},
      {migration_runner::RunnerError("`error applying migrations`, `boom`"),
       "migration: `error applying migrations`, `boom`"},
      {MemoryError::Integrity{"*** in database main ***"}, "integrity check failed: *** in database main ***"},
      {MemoryError::EmptyProvenance{}, "state row insert requires at least one provenance event (FR-ST-02)"},
      {MemoryError::HistoryUnreadable{"bad row"},
       "migration history is unreadable; memory left unchanged: bad row"},
      {MemoryError::HistoryMismatch{42}, "migration history does not match this build at V42; memory left unchanged"},
      {MemoryError::BatchInputUnavailable{7, "changed while read"},
       "batch input unavailable: event 7 changed while read"},
      {browser_provenance::Refusal{"digest mismatch"}, "browser provenance refused: digest mismatch"},
      {MemoryError::TransactionRequired{}, "no transaction is open"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.to_string(), c.text);
}

TEST(FaultClass, ClassesEngineFailuresByPrimaryResultCode) {
  struct Case {
    int extended_code;
    std::string_view fault;
  };
  const Case cases[] = {
      {SQLITE_PERM, "permission_denied"},
      {SQLITE_ABORT, "aborted"},
      {SQLITE_BUSY, "busy"},
      {SQLITE_BUSY_SNAPSHOT, "busy"},
      {SQLITE_LOCKED, "locked"},
      {SQLITE_READONLY, "read_only"},
      {SQLITE_INTERRUPT, "interrupted"},
      {SQLITE_IOERR_READ, "io"},
      {SQLITE_CORRUPT, "corrupt"},
      {SQLITE_FULL, "disk_full"},
      {SQLITE_CANTOPEN, "cannot_open"},
      {SQLITE_CONSTRAINT_UNIQUE, "constraint"},
      {SQLITE_NOTADB, "not_a_database"},
      {SQLITE_ERROR, "sqlite"},
      {SQLITE_NOMEM, "sqlite"},
      {SQLITE_SCHEMA, "sqlite"},
      {SQLITE_MISUSE, "sqlite"},
      {200, "sqlite"},
  };
  for (const auto& c : cases) {
    SqliteError error = SqliteError::failure(c.extended_code, "");
    EXPECT_EQ(fault_class_text(sqlite::fault_class(error)), c.fault) << c.extended_code;
    EXPECT_EQ(fault_class_text(fault_class(MemoryError(error))), c.fault) << c.extended_code;
  }
}

TEST(FaultClass, ClassesAccessLayerAndMemoryStoreErrors) {
  struct Case {
    MemoryError error;
    std::string_view fault;
  };
  const Case cases[] = {
      {SqliteError::of(SqliteErrorKind::FromSql), "from_sql"},
      {SqliteError::of(SqliteErrorKind::ExecuteReturnedRows), "execute_returned_rows"},
      {SqliteError::of(SqliteErrorKind::QueryReturnedNoRows), "no_rows"},
      {SqliteError::of(SqliteErrorKind::InvalidColumnIndex), "column_index"},
      {SqliteError::of(SqliteErrorKind::InvalidColumnName), "column_name"},
      {SqliteError::of(SqliteErrorKind::InvalidColumnType), "column_type"},
      {SqliteError::of(SqliteErrorKind::StatementChangedRows), "changed_rows"},
      {SqliteError::of(SqliteErrorKind::ToSql), "to_sql"},
      {SqliteError::sql_input(SQLITE_ERROR, "syntax error", "X", 0), "other"},
      {SqliteError::of(SqliteErrorKind::InvalidQuery), "other"},
      {SqliteError::of(SqliteErrorKind::InvalidPath), "other"},
      {SqliteError::of(SqliteErrorKind::IntegralValueOutOfRange), "other"},
      {migration_runner::RunnerError("x"), "migration"},
      {MemoryError::Integrity{"x"}, "integrity"},
      {MemoryError::EmptyProvenance{}, "empty_provenance"},
      {MemoryError::HistoryUnreadable{"x"}, "migration"},
      {MemoryError::HistoryMismatch{1}, "migration"},
      {MemoryError::BatchInputUnavailable{1, "is missing or malformed"}, "batch_input"},
      {browser_provenance::Refusal{"x"}, "provenance_refused"},
      {MemoryError::TransactionRequired{}, "transaction_required"},
  };
  for (const auto& c : cases) EXPECT_EQ(fault_class_text(fault_class(c.error)), c.fault) << c.error.to_string();
}

// A provenance operation's error keeps its kind when it becomes a memory error.
TEST(MemoryError, KeepsTheKindOfAProvenanceError) {
  const MemoryError refused(browser_provenance::refuse("digest mismatch"));
  EXPECT_EQ(fault_class(refused), FaultClass::ProvenanceRefused);
  EXPECT_EQ(refused.sqlite(), nullptr);
  const MemoryError failed(browser_provenance::Error(SqliteError::failure(SQLITE_FULL, "database or disk is full")));
  ASSERT_NE(failed.sqlite(), nullptr);
  EXPECT_EQ(failed.sqlite()->extended_code(), SQLITE_FULL);
  EXPECT_EQ(fault_class(failed), FaultClass::DiskFull);
}

}  // namespace
}  // namespace ombrix_memory
