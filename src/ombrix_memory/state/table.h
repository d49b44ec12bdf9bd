#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The world model: what the memory believes about the user's people, projects,
// commitments and open loops, each row standing on provenance links to the
// captured events that support it (or on the user's pin).
namespace ombrix_memory::state {

// Which world-model table a row lives in. Its text form, the table name, is
// what every state-keyed table stores and every statement binds as the table.
// Converts to its Value, so it works in a switch and compares with ==.
class StateTable {
 public:
  enum Value : uint8_t { People, Projects, Commitments, OpenLoops };

  constexpr StateTable(Value value) : value_(value) {}  // NOLINT: a table is its value
  constexpr operator Value() const { return value_; }   // NOLINT: likewise

  // "people", "projects", "commitments", and "open_loops" or "open-loops", exactly
  // (no trimming, no case folding); any other text is none.
  static std::optional<StateTable> parse(std::string_view text);

  // "people", "projects", "commitments" or "open_loops".
  constexpr std::string_view name() const {
    constexpr std::array<std::string_view, 4> kNames = {"people", "projects", "commitments", "open_loops"};
    return kNames[value_];
  }

 private:
  Value value_;
};

// Every table, in their order.
inline constexpr std::array<StateTable, 4> kStateTables = {StateTable::People, StateTable::Projects,
                                                           StateTable::Commitments, StateTable::OpenLoops};

// One text per table, in table order, from `pattern` with "{}" standing for
// the table's name: fixed SQL for each table, built once for the statement cache.
std::array<std::string, 4> per_table(std::string_view pattern);

}  // namespace ombrix_memory::state
