#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>

#include "ombrix_base/try.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/sqlite/statement.h"

// For statements whose number of values depends on the input (an IN list):
// the values are always bound, never written into the SQL text.
namespace ombrix_memory::sqlite {

// `count` question marks joined by ",".
std::string placeholders(size_t count);

// Binds `values` in order to parameters 1, 2, ...
template <class T>
std::expected<void, SqliteError> bind_each(Statement& statement, std::span<const T> values) {
  for (size_t i = 0; i < values.size(); ++i) OMBRIX_TRY(statement.bind(static_cast<int>(i + 1), values[i]));
  return {};
}

}  // namespace ombrix_memory::sqlite
