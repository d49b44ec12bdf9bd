#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "ombrix_base/function_ref.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/sqlite/statement.h"

namespace ombrix_memory::search {

// Most ids one read-back statement takes.
inline constexpr size_t kIdsPerReadBack = 100;

// Reads back the rows a lexical search picked: the rows of `ids`, in chunks of
// kIdsPerReadBack taken in the order given, each chunk's rows in the order the
// statement yields them. `select` is the query up to its id list, as in
// "SELECT id, title FROM t WHERE id IN"; at most four statements per `select`
// serve every chunk from the connection's statement cache. Before each chunk
// `go_on` says whether to read it, and the first false ends the reads. Each
// row found goes to `row`; ids without a row are skipped. Answers whether
// every chunk was read.
std::expected<bool, sqlite::SqliteError> read_back(
    sqlite::Connection& db, std::string_view select, std::span<const int64_t> ids,
    ombrix_base::FunctionRef<std::expected<bool, sqlite::SqliteError>()> go_on,
    ombrix_base::FunctionRef<std::expected<void, sqlite::SqliteError>(const sqlite::Statement&)> row);

}  // namespace ombrix_memory::search
