#pragma once

#include <string>
#include <utility>

namespace ombrix_memory::migration_runner {

// A failure of the migration runner. The text is what the runner reports, for
// example "`error applying migrations`, `no such table: x`"; the memory store
// shows it after "migration: ".
class RunnerError {
 public:
  explicit RunnerError(std::string text) : text_(std::move(text)) {}
  const std::string& to_string() const { return text_; }

 private:
  std::string text_;
};

}  // namespace ombrix_memory::migration_runner
