#pragma once

#include <expected>
#include <utility>
#include <vector>

#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/sqlite/statement.h"

namespace ombrix_memory::screen_frames {

// Steps a bound statement to its end and maps every row with `map`, which
// answers std::expected<T, SqliteError>; the first failing row fails the whole read.
template <class Map>
auto collect_rows(sqlite::Statement& statement, Map&& map)
    -> std::expected<std::vector<typename decltype(map(statement))::value_type>, sqlite::SqliteError> {
  std::vector<typename decltype(map(statement))::value_type> out;
  while (true) {
    auto row = statement.step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return out;
    auto value = map(std::as_const(statement));
    if (!value) return std::unexpected(value.error());
    out.push_back(std::move(*value));
  }
}

}  // namespace ombrix_memory::screen_frames
