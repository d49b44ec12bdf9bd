#pragma once

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::testing {

// Leaves about `pages` pages on the free list.
inline void free_some_pages(sqlite::Connection& db, int pages) {
  run(db, "CREATE TABLE IF NOT EXISTS ballast (b BLOB)");
  run(db,
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
      "INSERT INTO ballast SELECT zeroblob(3000) FROM n",
      static_cast<int64_t>(pages));
  run(db, "DELETE FROM ballast");
}

inline int64_t free_pages(sqlite::Connection& db) { return scalar_int(db, "PRAGMA freelist_count"); }

}  // namespace ombrix_memory::testing
