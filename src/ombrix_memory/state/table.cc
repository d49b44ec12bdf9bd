#include "ombrix_memory/state/table.h"

#include <fmt/format.h>

namespace ombrix_memory::state {

std::optional<StateTable> StateTable::parse(std::string_view text) {
  for (StateTable table : kStateTables) {
    if (text == table.name()) return table;
  }
  // Some callers spell the table with a hyphen.
  if (text == "open-loops") return StateTable::OpenLoops;
  return std::nullopt;
}

std::array<std::string, 4> per_table(std::string_view pattern) {
  std::array<std::string, 4> texts;
  for (StateTable table : kStateTables) texts[table] = fmt::format(fmt::runtime(pattern), table.name());
  return texts;
}

}  // namespace ombrix_memory::state
