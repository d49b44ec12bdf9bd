#pragma once

#include <expected>
#include <string_view>
#include <utility>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

namespace ombrix_memory {

// Every row of `sql`, with `args` bound, mapped by `read` (a Statement row to
// std::expected<Row, SqliteError>); the first error ends the read.
template <class Row, class Read, class... Args>
std::expected<std::vector<Row>, sqlite::SqliteError> query_rows(sqlite::Connection& db, std::string_view sql,
                                                               Read&& read, const Args&... args) {
  auto statement = db.prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_all(args...); !bound) return std::unexpected(bound.error());
  std::vector<Row> rows;
  while (true) {
    auto more = statement->step();
    if (!more) return std::unexpected(more.error());
    if (!*more) return rows;
    auto row = read(std::as_const(*statement));
    if (!row) return std::unexpected(row.error());
    rows.push_back(std::move(*row));
  }
}

}  // namespace ombrix_memory
