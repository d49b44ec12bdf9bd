#include "ombrix_memory/error.h"

#include <fmt/format.h>

namespace ombrix_memory {
namespace {

template <class... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};

}  // namespace

MemoryError::MemoryError(browser_provenance::Error error)
    : value_(error.refusal() != nullptr ? Value(std::move(*error.refusal())) : Value(std::move(*error.sqlite()))) {}

std::string MemoryError::to_string() const {
  return std::visit(
      Overloaded{
          [](const sqlite::SqliteError& e) { return "sqlite: " + e.to_string(); },
          [](const migration_runner::RunnerError& e) { return "migration: " + e.to_string(); },
          [](const Integrity& e) { return "integrity check failed: " + e.first_row; },
          [](const EmptyProvenance&) {
            return std::string("state row insert requires at least one provenance event (FR-ST-02)");
          },
          [](const HistoryUnreadable& e) {
            return "migration history is unreadable; memory left unchanged: " + e.reason;
          },
          [](const HistoryMismatch& e) {
            return fmt::format("migration history does not match this build at V{}; memory left unchanged",
                               e.version);
          },
          [](const BatchInputUnavailable& e) {
            return fmt::format("batch input unavailable: event {} {}", e.event_id, e.reason);
          },
          [](const browser_provenance::Refusal& e) { return browser_provenance::Error(e).to_string(); },
          [](const TransactionRequired&) { return std::string("no transaction is open"); },
      },
      value_);
}

FaultClass fault_class(const MemoryError& error) {
  return std::visit(Overloaded{
                        [](const sqlite::SqliteError& e) { return sqlite::fault_class(e); },
                        [](const migration_runner::RunnerError&) { return FaultClass::Migration; },
                        [](const MemoryError::Integrity&) { return FaultClass::Integrity; },
                        [](const MemoryError::EmptyProvenance&) { return FaultClass::EmptyProvenance; },
                        [](const MemoryError::HistoryUnreadable&) { return FaultClass::Migration; },
                        [](const MemoryError::HistoryMismatch&) { return FaultClass::Migration; },
                        [](const MemoryError::BatchInputUnavailable&) { return FaultClass::BatchInput; },
                        [](const browser_provenance::Refusal&) { return FaultClass::ProvenanceRefused; },
                        [](const MemoryError::TransactionRequired&) { return FaultClass::TransactionRequired; },
                    },
                    error.value());
}

}  // namespace ombrix_memory
