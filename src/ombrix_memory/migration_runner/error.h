#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "ombrix_memory/sqlite/error.h"

namespace ombrix_memory::migration_runner {

// A failure of the migration runner. The text is what the runner reports, for
// example "`error applying migrations`, `no such table: x`"; the memory store
// shows it after "migration: ". A failed statement also keeps the engine's
// error, so a caller can tell a full disk from a broken migration, and how
// many migrations the failing pass had applied and kept before it.
class RunnerError {
 public:
  explicit RunnerError(std::string text) : text_(std::move(text)) {}
  RunnerError(std::string text, sqlite::SqliteError driver_error, uint32_t applied)
      : text_(std::move(text)), driver_error_(std::move(driver_error)), applied_(applied) {}

  const std::string& to_string() const { return text_; }
  const std::optional<sqlite::SqliteError>& driver_error() const { return driver_error_; }
  uint32_t applied() const { return applied_; }

 private:
  std::string text_;
  std::optional<sqlite::SqliteError> driver_error_;
  uint32_t applied_ = 0;
};

}  // namespace ombrix_memory::migration_runner
