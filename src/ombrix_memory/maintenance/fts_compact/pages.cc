#include "ombrix_memory/maintenance/fts_compact/pages.h"

#include <algorithm>
#include <string>

#include "ombrix_base/try.h"
#include "ombrix_memory/sqlite/row_columns.h"

namespace ombrix_memory::maintenance::fts_compact {

std::expected<DbPages, sqlite::SqliteError> db_pages(sqlite::Connection& connection) {
  // SQLCipher answers the page size as text; every figure is read as an integer.
  return connection.query_row_cached(
      "SELECT CAST((SELECT page_size FROM pragma_page_size()) AS INTEGER), "
      "CAST((SELECT page_count FROM pragma_page_count()) AS INTEGER), "
      "CAST((SELECT freelist_count FROM pragma_freelist_count()) AS INTEGER), "
      "CAST((SELECT auto_vacuum FROM pragma_auto_vacuum()) AS INTEGER)",
      [](const sqlite::Statement& row) {
        sqlite::RowColumns columns(row);
        DbPages pages{columns.integer(0), columns.integer(1), columns.integer(2), columns.integer(3)};
        return columns.checked(pages);
      });
}

std::expected<int64_t, sqlite::SqliteError> freelist_count(sqlite::Connection& connection) {
  return connection.query_row_cached("PRAGMA freelist_count",
                                     [](const sqlite::Statement& row) { return row.column_int64(0); });
}

std::expected<int64_t, sqlite::SqliteError> release_free_pages(sqlite::Connection& connection, int64_t pages) {
  const int64_t before = OMBRIX_TRY(freelist_count(connection));
  {
    // The pragma takes no parameters; the count is the program's own number.
    auto vacuum =
        OMBRIX_TRY(connection.prepare("PRAGMA incremental_vacuum(" + std::to_string(std::max<int64_t>(pages, 1)) + ")"));
    while (OMBRIX_TRY(vacuum.step())) {
    }
  }
  const int64_t after = OMBRIX_TRY(freelist_count(connection));
  return std::max<int64_t>(before - after, 0);
}

}  // namespace ombrix_memory::maintenance::fts_compact
