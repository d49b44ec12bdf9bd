#pragma once

#include <expected>
#include <utility>
#include <vector>

#include "ombrix_base/try.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/sqlite/statement.h"

namespace ombrix_memory::sqlite {

// The row type a mapper answers: `read` maps a row to std::expected<Row, SqliteError>.
template <class Read>
using MappedRow = typename decltype(std::declval<Read&>()(std::declval<const Statement&>()))::value_type;

// Steps a prepared and bound statement to its end and maps every row with
// `read`; the first failing step or row ends the read with its error.
template <class Read>
std::expected<std::vector<MappedRow<Read>>, SqliteError> collect_rows(Statement& statement, Read&& read) {
  std::vector<MappedRow<Read>> rows;
  while (true) {
    auto more = OMBRIX_TRY(statement.step());
    if (!more) return rows;
    auto row = OMBRIX_TRY(read(std::as_const(statement)));
    rows.push_back(std::move(row));
  }
}

}  // namespace ombrix_memory::sqlite
