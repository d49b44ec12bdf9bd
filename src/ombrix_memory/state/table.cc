#include "ombrix_memory/state/table.h"

namespace ombrix_memory::state {

std::optional<StateTable> StateTable::parse(std::string_view text) {
  for (StateTable table : kStateTables) {
    if (text == table.name()) return table;
  }
  // Some callers spell the table with a hyphen.
  if (text == "open-loops") return StateTable::OpenLoops;
  return std::nullopt;
}

}  // namespace ombrix_memory::state
