#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "ombrix_memory/sqlite/error.h"

namespace ombrix_memory::browser_provenance {

// A provenance that is not believed: malformed, no longer matching its event,
// or of a kind the event cannot carry. Never repaired; the caller rolls back.
struct Refusal {
  std::string reason;
};

// What provenance operations fail with: the database layer's error, or a refusal.
class Error {
 public:
  Error(sqlite::SqliteError error) : value_(std::move(error)) {}
  Error(Refusal refusal) : value_(std::move(refusal)) {}

  const sqlite::SqliteError* sqlite() const { return std::get_if<sqlite::SqliteError>(&value_); }
  const Refusal* refusal() const { return std::get_if<Refusal>(&value_); }

  std::string to_string() const;

 private:
  std::variant<sqlite::SqliteError, Refusal> value_;
};

inline Error refuse(std::string reason) { return Refusal{std::move(reason)}; }

// The fault class health notes record for this error.
FaultClass fault_class(const Error& error);

}  // namespace ombrix_memory::browser_provenance
