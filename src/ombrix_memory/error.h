#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "ombrix_memory/browser_provenance/error.h"
#include "ombrix_memory/fault_class.h"
#include "ombrix_memory/migration_runner/error.h"
#include "ombrix_memory/sqlite/error.h"

namespace ombrix_memory {

// The error of every memory-store operation.
class MemoryError {
 public:
  struct Integrity {
    std::string first_row;  // what the quick check reported first
  };
  struct EmptyProvenance {};
  struct HistoryUnreadable {
    std::string reason;
  };
  struct HistoryMismatch {
    uint32_t version;
  };
  // A model batch is built from all of its listed events or not at all: one
  // that is gone, malformed or changing under the read fails the whole batch.
  struct BatchInputUnavailable {
    int64_t event_id;
    std::string reason;  // what became of the event: "is missing or malformed", ...
  };
  // A function that works inside its caller's transaction was called with none open.
  struct TransactionRequired {};
  using Value = std::variant<sqlite::SqliteError, migration_runner::RunnerError, Integrity, EmptyProvenance,
                             HistoryUnreadable, HistoryMismatch, BatchInputUnavailable, browser_provenance::Refusal,
                             TransactionRequired>;

  // Access-layer and runner errors convert implicitly, so operations can return them as they are.
  MemoryError(sqlite::SqliteError error) : value_(std::move(error)) {}
  MemoryError(migration_runner::RunnerError error) : value_(std::move(error)) {}
  MemoryError(Integrity error) : value_(std::move(error)) {}
  MemoryError(EmptyProvenance error) : value_(error) {}
  MemoryError(HistoryUnreadable error) : value_(std::move(error)) {}
  MemoryError(HistoryMismatch error) : value_(error) {}
  MemoryError(BatchInputUnavailable error) : value_(std::move(error)) {}
  MemoryError(browser_provenance::Refusal error) : value_(std::move(error)) {}
  // A provenance operation's failure keeps its kind: the access layer's error or the refusal.
  MemoryError(browser_provenance::Error error);
  MemoryError(TransactionRequired error) : value_(error) {}

  const Value& value() const { return value_; }
  // The wrapped access-layer error, when this is one.
  const sqlite::SqliteError* sqlite() const { return std::get_if<sqlite::SqliteError>(&value_); }

  std::string to_string() const;

 private:
  Value value_;
};

// The fault class health notes record for this error.
FaultClass fault_class(const MemoryError& error);

}  // namespace ombrix_memory
