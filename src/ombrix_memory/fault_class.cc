#include "ombrix_memory/fault_class.h"

namespace ombrix_memory {

std::string_view fault_class_text(FaultClass fault) {
  switch (fault) {
    case FaultClass::PermissionDenied: return "permission_denied";
    case FaultClass::Aborted: return "aborted";
    case FaultClass::Busy: return "busy";
    case FaultClass::Locked: return "locked";
    case FaultClass::ReadOnly: return "read_only";
    case FaultClass::Interrupted: return "interrupted";
    case FaultClass::Io: return "io";
    case FaultClass::Corrupt: return "corrupt";
    case FaultClass::DiskFull: return "disk_full";
    case FaultClass::CannotOpen: return "cannot_open";
    case FaultClass::Constraint: return "constraint";
    case FaultClass::NotADatabase: return "not_a_database";
    case FaultClass::Sqlite: return "sqlite";
    case FaultClass::FromSql: return "from_sql";
    case FaultClass::ExecuteReturnedRows: return "execute_returned_rows";
    case FaultClass::NoRows: return "no_rows";
    case FaultClass::ColumnIndex: return "column_index";
    case FaultClass::ColumnName: return "column_name";
    case FaultClass::ColumnType: return "column_type";
    case FaultClass::ChangedRows: return "changed_rows";
    case FaultClass::ToSql: return "to_sql";
    case FaultClass::Other: return "other";
    case FaultClass::Migration: return "migration";
    case FaultClass::Integrity: return "integrity";
    case FaultClass::EmptyProvenance: return "empty_provenance";
    case FaultClass::ProvenanceRefused: return "provenance_refused";
    case FaultClass::BatchInput: return "batch_input";
    case FaultClass::TransactionRequired: return "transaction_required";
    case FaultClass::LockPoisoned: return "lock_poisoned";
    case FaultClass::DreamFence: return "dream_fence";
    case FaultClass::Error: return "error";
    case FaultClass::ThreadSpawn: return "thread_spawn";
  }
  return "other";
}

}  // namespace ombrix_memory
