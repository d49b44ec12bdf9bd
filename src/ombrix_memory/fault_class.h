#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

namespace ombrix_memory {

// What kind of fault a failed memory operation had. Health notes record and
// count it by its text, which therefore never changes: a new kind gets a new
// value and a new text. Every fault class of the program is in this one table.
enum class FaultClass : uint8_t {
  // An engine failure, by SQLite's primary result code.
  PermissionDenied,
  Aborted,
  Busy,
  Locked,
  ReadOnly,
  Interrupted,
  Io,
  Corrupt,
  DiskFull,
  CannotOpen,
  Constraint,
  NotADatabase,
  Sqlite,  // every other result code
  // The access layer's own failures.
  FromSql,
  ExecuteReturnedRows,
  NoRows,
  ColumnIndex,
  ColumnName,
  ColumnType,
  ChangedRows,
  ToSql,
  Other,
  // The memory store's failures.
  Migration,
  Integrity,
  EmptyProvenance,
  ProvenanceRefused,
  BatchInput,  // an event listed for a model batch was gone, malformed or changing
  TransactionRequired,  // a caller's misuse: a function of its transaction called outside one
  // The handle's failures.
  LockPoisoned,  // a thread failed while it held the connection's lock
  DreamFence,    // the dream-effect fence refused, or a transaction could not begin or commit
  Error,         // an operation's own code failed with a text
  ThreadSpawn,
};

// The class's text, as fault notes write it: "disk_full", "lock_poisoned", ...
std::string_view fault_class_text(FaultClass fault);

// Whether a fault of this class means that writes to the memory fail until
// something outside the program changes (a full disk, a read-only file).
inline bool fails_writes(FaultClass fault) { return fault == FaultClass::DiskFull || fault == FaultClass::ReadOnly; }

inline std::ostream& operator<<(std::ostream& out, FaultClass fault) { return out << fault_class_text(fault); }

}  // namespace ombrix_memory
