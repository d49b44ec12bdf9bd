#pragma once

#include <cstdint>
#include <expected>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// The database file's pages, which a compaction frees and hands back.
namespace ombrix_memory::maintenance::fts_compact {

struct DbPages {
  int64_t page_size = 0;
  int64_t page_count = 0;
  int64_t freelist_count = 0;
  // 0 none, 1 full, 2 incremental: only incremental hands free pages back on request.
  int64_t auto_vacuum = 0;

  friend bool operator==(const DbPages&, const DbPages&) = default;
};

std::expected<DbPages, sqlite::SqliteError> db_pages(sqlite::Connection& connection);

std::expected<int64_t, sqlite::SqliteError> freelist_count(sqlite::Connection& connection);

// Hands up to max(pages, 1) free pages back to the file system with one
// incremental vacuum; answers how many left the free list. Frees nothing
// unless the database runs in incremental auto-vacuum mode.
std::expected<int64_t, sqlite::SqliteError> release_free_pages(sqlite::Connection& connection, int64_t pages);

}  // namespace ombrix_memory::maintenance::fts_compact
